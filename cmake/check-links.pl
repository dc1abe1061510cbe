#!/usr/bin/perl
# The link check (cmake/rooms.cmake, point 5): reads the symbols of the
# library rooms listed and fails when one of them uses a function or object
# that only a room not below it defines. Such a use compiles (the function
# declared by hand, without its header) and links in any program that links
# both rooms, so only the objects show it.
#
#   check-links.pl NM LIST
#
# NM is the toolchain's nm. LIST has a line per library room (written by
# morvel_rooms_finish): target, archive, folder and the rooms below it (comma
# separated), tab separated. A symbol counts as defined by a room when one of
# its objects defines it outright (not a weak or inline copy, which every
# room that uses it carries).
use strict;
use warnings;

my ($nm, $list) = @ARGV;
open(my $in, '<', $list) or die "check-links: cannot read $list: $!\n";
my (%archive, %folder, %below, @rooms);
while (<$in>) {
  chomp;
  next if $_ eq '';
  my ($target, $file, $dir, $allowed) = split(/\t/, $_, -1);
  push @rooms, $target;
  $archive{$target} = $file;
  $folder{$target} = $dir;
  $below{$target} = [grep { $_ ne '' } split(/,/, $allowed // '')];
}
close($in);

# Per room: the symbols it defines outright, and those it leaves undefined.
my (%strong, %defined, %undefined);
for my $room (@rooms) {
  open(my $symbols, '-|', $nm, '-P', '-g', $archive{$room})
    or die "check-links: cannot run $nm: $!\n";
  my (%def, %undef);
  while (<$symbols>) {
    # "name type [value [size]]"; an archive's member lines end with ":".
    next unless /^(\S+) ([A-Za-z?]) ?/;
    my ($name, $type) = ($1, $2);
    if ($type eq 'U') {
      $undef{$name} = 1;
    } else {
      $def{$name} = 1;
      $strong{$name} //= $room if $type =~ /^[TDBRGS]$/;
    }
  }
  close($symbols) or die "check-links: $nm failed on $archive{$room}\n";
  $defined{$room} = \%def;
  $undefined{$room} = [grep { !$def{$_} } sort keys %undef];
}

my @faults;
for my $room (@rooms) {
  my %seen = map { $_ => 1 } ($room, @{$below{$room}});
  for my $name (@{$undefined{$room}}) {
    next if grep { $defined{$_} && $defined{$_}{$name} } keys %seen;
    my $owner = $strong{$name} // next;
    push @faults, "$room ($folder{$room}/) uses $name, defined in $owner ($folder{$owner}/), "
      . "which is not below it";
  }
}

if (@faults) {
  # Names as they are written, when c++filt is at hand.
  my $text = join("\n", @faults);
  if (open(my $filt, '-|', 'sh', '-c', 'printf "%s\n" "$1" | c++filt', 'c++filt', $text)) {
    my $named = do { local $/; <$filt> };
    $text = $named if close($filt) && defined $named && $named ne '';
    chomp $text;
  }
  print STDERR "error: a library room uses a room that is not below it (cmake/rooms.cmake):\n";
  print STDERR "  $_\n" for split(/\n/, $text);
  exit 1;
}
exit 0;
