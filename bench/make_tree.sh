#!/usr/bin/env bash
# make_tree.sh <folder> [files]: a generated tree of empty files (500000 unless told)
# for the index benchmark and the close-while-building test. It is made once, on the Linux
# side where creating files is fast, and reused while the marker beside it matches.
set -eu
folder=$1
files=${2:-500000}
marker="$folder.files-$files"
[ -f "$marker" ] && [ -d "$folder" ] && exit 0

# Built aside and renamed, so a run that is interrupted or races another leaves no half tree.
partial="$folder.partial-$$"
rm -rf "$partial" "$folder".files-*
mkdir -p "$partial"
# 100 files per folder, 50 modules per project: paths like
# project-003\module-17\src\source-file-00042.cpp.
perl -e '
  my ($root, $files) = @ARGV;
  sub folder { -d $_[0] or mkdir $_[0] or die "$_[0]: $!"; }
  for (my $n = 0; $n < $files; $n++) {
    my $leaf = int($n / 100);
    my $project = sprintf("%s/project-%03d", $root, int($leaf / 50));
    my $module = sprintf("%s/module-%02d", $project, $leaf % 50);
    if ($n % 100 == 0) { folder($project); folder($module); folder("$module/src"); }
    my $path = sprintf("%s/src/source-file-%05d.cpp", $module, $n % 100000);
    open(my $file, ">", $path) or die "$path: $!";
    close($file);
  }
' "$partial" "$files"
rm -rf "$folder"
mv "$partial" "$folder"
: > "$marker"
