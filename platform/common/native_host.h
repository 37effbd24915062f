// The host this build runs on, declared once for every backend: each
// backend folder defines its calls with the host's own (paths.cpp,
// files.cpp, file_names.cpp, search.cpp, probe.cpp, failures.cpp,
// interrupts.cpp, system.cpp, console.cpp), and the calls of the files it
// opens beside them (file_io.cpp, data_regions.cpp). Only platform/
// includes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {

// Answers the Host calls from the operating system itself. A DOS path first goes through MapPath;
// the host path it yields then feeds the calls that search, open, rename or delete, many of which
// take the DOS path beside it. Opened files come back through a unique_ptr that the caller owns.
// The class has no data members, so whatever must last between calls lives outside the object. A
// wrapper such as WithholdingHost may stand in front and judge a change by looks such as
// EntryStands and DirectoryRefuses, so those must leave the disk as it is.
class NativeHost final : public Host {
 public:
  Status MapPath(const dos::DosPath& path, bool lookUpLast, std::string& hostPath) override;
  Status MissingEntry(const std::string& hostPath) override;
  std::string ExplainMissing(std::string_view dosPath, const std::string& hostPath, const std::string& words) override;
  bool ListNames(const std::string& hostDirectory, std::string_view pattern, std::vector<std::string>& names) override;
  std::vector<DirectoryEntry> SearchDirectory(const std::string& hostDirectory, std::string_view pattern,
                                              std::uint8_t mask) override;
  std::vector<DirectoryEntry> SearchNames(const std::string& hostDirectory, const std::vector<std::string>& names,
                                          std::string_view pattern, std::uint8_t mask) override;
  Status OpenRecordFile(std::string_view dosPath, const std::string& hostPath,
                        std::unique_ptr<OpenedFile>& file) override;
  Status OpenReadOnly(std::string_view dosPath, const std::string& hostPath,
                      std::unique_ptr<OpenedFile>& file) override;
  Status OpenEntryForRemoval(std::string_view dosPath, const std::string& hostPath,
                             std::unique_ptr<OpenedFile>& file) override;
  Status OpenToEmpty(std::string_view dosPath, const std::string& hostPath, std::unique_ptr<OpenedFile>& file) override;
  Status OpenAppendUncut(std::string_view dosPath, const std::string& hostPath,
                         std::unique_ptr<OpenedFile>& file) override;
  Status CreateNewFile(std::string_view dosPath, const std::string& hostPath, const FileAccess& noWiderThan,
                       std::unique_ptr<OpenedFile>& file) override;
  Status CreateTemporaryFile(std::string_view dosPath, const std::string& hostPath, const FileAccess& noWiderThan,
                             std::unique_ptr<OpenedFile>& file) override;
  void ReleaseTemporaryFile() override;
  bool IdentityAt(const std::string& hostPath, EntryIdentity& identity) override;
  // WithholdingHost answers in this order: source missing, target name taken, directory refusing.
  // A rename onto the same path does not count as taken.
  Status RenameNoReplace(std::string_view fromDosPath, const std::string& from, std::string_view toDosPath,
                         const std::string& to) override;
  Status MoveToFreshName(const std::string& from, const std::string& to) override;
  Status DeleteFile(std::string_view dosPath, const std::string& hostPath) override;
  Status EmptyTemporaryFile(std::string_view dosPath, const std::string& hostPath) override;
  std::uint64_t RandomNumber(unsigned attempt) override;
  void StartStoringTemporaryFile() override;
  void EndStoringTemporaryFile(bool stored) override;
  void DeferEndingRequests() override;
  void ResumeEndingRequests() override;
  void Probe(PathProbe& probe) override;
  bool EntryStands(const std::string& hostPath) override;
  // Its error also tells two missing cases apart: with kPathNotFound (3) the directory itself is
  // gone, otherwise WithholdingHost reports kFileNotFound.
  Status DirectoryRefuses(const std::string& hostPath) override;
  // Asked once DirectoryRefuses has passed, and for renaming and removing only; creating a file
  // does not depend on it.
  Status DirectoryKeepsEntries(const std::string& hostPath) override;
  // WithholdingHost asks this only about entries its run did not make, since its own may have
  // nothing on the disk to look at.
  Status RemovalRefused(const std::string& hostPath) override;
  Status NameTaken() override;
  DateTime Now() override;
  bool GetCountryInfo(CountryInfo& info) override;
  const std::vector<std::string>& ArgumentWords() override;
  bool GetEnvironment(const std::string& name, std::string& value) override;
  ConsoleKind Console() override;
  // The line end comes apart from the text because control bytes in text are drawn, not obeyed:
  // under UTF-8 a 0x0A there shows as U+25D9.
  Status ConsoleWrite(std::string_view text, std::string_view lineEnd) override;
  // Bits 0 to 2 are the foreground, 3 brightens it, 4 to 6 are the background and 7 blinks. As an
  // ANSI sequence, 0x1E gives foreground 93 and background 44.
  Status ShowAttribute(std::uint8_t attribute) override;
  Status ClearScreen(std::uint8_t attribute) override;
  void ResetConsole() override;
};

}  // namespace platform
