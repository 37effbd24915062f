// Looking at what stands at a DOS path, for the check mode: nothing opened.
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/windows/windows_internal.h"

namespace platform {

// Windows tells access without opening only through the attributes: an
// entry counts as readable, and writable unless it has the read-only one.
PathProbe Probe(std::string_view dosPath) {
  PathProbe probe;
  TakeNotedReason();
  if (HostPath(dosPath, probe.hostPath) != kOk) {
    probe.hostPath.clear();
    probe.reason = TakeNotedReason();
    return probe;
  }
  probe.resolved = true;
  DWORD parent = windows::AttributesOf(windows::ParentOf(probe.hostPath));
  probe.parentExists = parent != INVALID_FILE_ATTRIBUTES && (parent & FILE_ATTRIBUTE_DIRECTORY) != 0;
  probe.parentWritable = probe.parentExists;
  DWORD attributes = windows::AttributesOf(probe.hostPath);
  probe.exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!probe.exists) return probe;
  probe.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  probe.isFile = !probe.isDirectory && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
  probe.readOnly = !probe.isDirectory && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  probe.readable = true;
  probe.writable = !probe.readOnly;
  return probe;
}

}  // namespace platform
