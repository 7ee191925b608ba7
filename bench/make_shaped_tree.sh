#!/usr/bin/env bash
# make_shaped_tree.sh <folder> [files]: a generated tree of the shape real disks have, for
# the index benchmark: folders nested up to nine deep, most of them holding a handful of
# files and a few subfolders, some a few thousand files, many empty; about one folder for
# every twelve files (700000 files unless told). Made once, on the Linux side, and reused
# while the marker beside it matches. The same arguments always make the same tree.
set -eu
folder=$1
files=${2:-700000}
marker="$folder.files-$files"
[ -f "$marker" ] && [ -d "$folder" ] && exit 0

partial="$folder.partial-$$"
rm -rf "$partial" "$folder".files-*
mkdir -p "$partial"
perl -e '
  my ($root, $files) = @ARGV;
  my $seed = 12345;
  # A fixed generator, so that every run makes the same tree.
  sub below { $seed = ($seed * 1103515245 + 12345) % 2147483648; return int(($seed / 2147483648) * $_[0]); }
  my @stems = ("report", "IMG_", "notes", "data", "setup", "lib", "index", "readme", "photo", "song", "backup", "draft");
  my @extensions = (".txt", ".dll", ".jpg", ".png", ".cpp", ".h", ".pdf", ".docx", ".log", ".dat", ".mp3", ".json");
  my $made = 0;
  my $serial = 0;
  sub fill {
    my ($path, $depth) = @_;
    return if $made >= $files;
    mkdir $path or die "$path: $!";
    my $roll = below(100);
    my $count = $roll < 20 ? 0 : $roll < 96 ? below(11) : 20 + below(80);
    $count = 1000 + below(2000) if below(1000) < 3;
    for (my $i = 0; $i < $count && $made < $files; $i++, $made++) {
      my $name = $stems[below(@stems)] . ($serial++) . $extensions[below(@extensions)];
      open(my $file, ">", "$path/$name") or die "$path/$name: $!";
      close($file);
    }
    return if $depth >= 9;
    my $children = $depth < 2 ? 6 + below(10) : below(100) < 45 ? 0 : 1 + below($depth < 5 ? 6 : 3);
    for (my $c = 0; $c < $children && $made < $files; $c++) { fill(sprintf("%s/folder-%d-%d", $path, $depth, $c), $depth + 1); }
  }
  my $top = 0;
  while ($made < $files) { fill(sprintf("%s/top-%03d", $root, $top++), 0); }
' "$partial" "$files"
rm -rf "$folder"
mv "$partial" "$folder"
: > "$marker"
