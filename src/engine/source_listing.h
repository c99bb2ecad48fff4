#pragma once
// What a batch's sources stand for: a dropped (or named) folder stands for the media files in
// it and its sub-folders. The tree is listed once, before the batch starts, so that nothing the
// batch writes into it is ever taken as a source.
#include "engine/output_choice.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

struct SourceFile
{
    QByteArray path;
    // For a file found inside a given folder: that folder's name and the sub-folders down to
    // the file ("Clips/2024"), which the outputs repeat (see OutputBasePath). Empty for a
    // path given itself.
    QByteArray treeFolder;
};

struct SourceListing
{
    QList<SourceFile> files;
    // Given folders in which no media file was found (or that could not be read).
    QList<QByteArray> foldersWithoutMedia;
};

// Natural order of two names: runs of digits compare by their value ("clip2" before
// "clip10"), ASCII letters without regard to case, other bytes by value; names that still
// tie compare byte for byte, so that the order is total.
bool NaturalLess(QByteArrayView a, QByteArrayView b);

// Lists the sources of a batch whose outputs go by `output`. A path that is not a folder is
// kept as it is, in its place (a missing one too: the batch refuses it). A folder (a symbolic
// link to one given itself is followed) is replaced by the regular files below it whose name
// IsMediaFileName: each folder's own files first, then its sub-folders, each in natural order.
// Names that begin with a dot are skipped, files and folders alike; symbolic links to files
// are taken under the link's own path, symbolic links to folders are not followed. The
// batch's own outputs are skipped: in SameFolder the output sub-folder of every folder of the
// tree, otherwise the shared output folder and the folder the tree is mirrored into, when
// either lies inside the tree. A file listed twice is kept at its first place.
SourceListing ListSources(const QList<QByteArray>& given, const OutputChoice& output);
