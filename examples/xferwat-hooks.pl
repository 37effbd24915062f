# binkd's Perl hooks: after every session, xferwat judges it from binkd's
# log. Name this file in binkd.cfg with "perl-hooks /etc/binkd/xferwat-hooks.pl"
# (or add after_session to the hooks file binkd already has), and name
# binkd's configuration below. binkd has logged the session's end by then;
# a verdict other than 0 goes into binkd's log.
my $xferwat_config = "/etc/binkd/binkd.cfg";

sub after_session {
  my $pid = fork();
  return unless defined $pid;
  if ($pid == 0) {
    open(STDOUT, '>', '/dev/null');
    exec('xferwat', '--binkd', $xferwat_config) or exit(127);
  }
  waitpid($pid, 0);
  my $code = $? >> 8;
  Log(2, "xferwat ended with exit code $code") if $code != 0;
}
