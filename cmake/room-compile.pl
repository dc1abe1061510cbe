#!/usr/bin/perl
# Runs one compile of a room and then reads what it read: the dependency file
# the compiler wrote (-MF, from -MD), which lists every file the preprocessor
# opened, however the #include was spelled. A file of the project that is not
# in the room's folders fails the compile (cmake/rooms.cmake, point 4).
#
#   room-compile.pl ROOM-FILE [NAME=VALUE...] COMMAND...
#
# ROOM-FILE (written by morvel_room_guard) holds lines of
#   target NAME        the room's target
#   source DIR         the top of the source tree
#   build DIR          the build folder
#   folder DIR         a folder of the source tree the room sees (relative)
#   include DIR        an include folder of the target (files in the build
#                      folder count only under these)
# NAME=VALUE pairs go into the environment of COMMAND (the compiler cache's
# settings); COMMAND is the compiler cache or the compiler with its arguments.
# Paths are compared after every link is followed, so a room's include root
# (links into the source tree) counts as the folders it links to.
use strict;
use warnings;
use Cwd qw(realpath getcwd);

my $room_file = shift @ARGV;
while (@ARGV && $ARGV[0] =~ /^([A-Za-z_][A-Za-z0-9_]*)=(.*)$/s) {
  $ENV{$1} = $2;
  shift @ARGV;
}
die "room-compile: no command\n" unless @ARGV;

my ($depfile, $object);
for my $i (0 .. $#ARGV - 1) {
  $depfile = $ARGV[$i + 1] if $ARGV[$i] eq '-MF';
  $object = $ARGV[$i + 1] if $ARGV[$i] eq '-o';
}

system { $ARGV[0] } @ARGV;
if ($? == -1) {
  print STDERR "room-compile: cannot run $ARGV[0]: $!\n";
  exit 127;
}
exit(($? & 127) ? 128 + ($? & 127) : $? >> 8) if $?;
exit 0 unless defined $depfile;

open(my $room, '<', $room_file) or die "room-compile: cannot read $room_file: $!\n";
my ($target, $source, $build, @folders, @includes) = ('', '', '');
while (<$room>) {
  chomp;
  my ($key, $value) = split(/ /, $_, 2);
  next unless defined $value && $value ne '';
  if ($key eq 'target') { $target = $value; }
  elsif ($key eq 'source') { $source = realpath($value) // $value; }
  elsif ($key eq 'build') { $build = realpath($value) // $value; }
  elsif ($key eq 'folder') { push @folders, $value; }
  elsif ($key eq 'include') { push @includes, realpath($value) // $value; }
}
close($room);
my %folder = map { $_ => 1 } @folders;

sub inside {
  my ($path, $dir) = @_;
  return $path eq $dir || index($path, "$dir/") == 0;
}

# The dependency file: "object: first second \<newline> third ...", spaces in
# names escaped with a backslash.
open(my $deps, '<', $depfile) or die "room-compile: cannot read $depfile: $!\n";
my $text = do { local $/; <$deps> };
close($deps);
$text =~ s/\\\r?\n/ /g;
my @names;
for my $rule (split(/\n/, $text)) {
  next unless $rule =~ /^(?:[^:\\]|\\.)*?:\s(.*)$/s;
  my $list = $1;
  while ($list =~ /((?:\\.|[^\s\\])+)/g) {
    (my $name = $1) =~ s/\\(.)/$1/g;
    push @names, $name;
  }
}

my $cwd = getcwd();
my ($compiled, @faults);
for my $name (@names) {
  my $path = $name =~ m{^/} ? $name : "$cwd/$name";
  # The system's headers are neither under the sources nor under the build.
  next if $name =~ m{^/} && !inside($path, $source) && !inside($path, $build);
  my $real = realpath($path) // next;
  $compiled //= $real;
  my $allowed;
  if (inside($real, $build)) {
    $allowed = $real eq $compiled || grep { inside($real, $_) } @includes;
  } elsif (inside($real, $source)) {
    my $relative = substr($real, length($source) + 1);
    (my $dir = $relative) =~ s{/[^/]*$}{};
    $dir = '.' if $dir eq $relative;
    $allowed = $folder{$dir};
    $real = $relative;
  } else {
    next;
  }
  push @faults, $real unless $allowed;
}

if (@faults) {
  unlink $object if defined $object;
  $compiled = substr($compiled, length($source) + 1) if inside($compiled, $source) && !inside($compiled, $build);
  my $sees = join(' ', @folders) || 'no folder of the project';
  print STDERR "error: $compiled in room $target read files outside its room ($sees):\n";
  print STDERR "  $_\n" for @faults;
  print STDERR "  (a room includes only its own folder and the rooms below it: cmake/rooms.cmake)\n";
  exit 1;
}
exit 0;
