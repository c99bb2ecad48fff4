#pragma once
// The video and audio files the program takes by their name: the extensions of the types the
// menu entry announces (res/media_types.txt, the one list of them).
#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The extensions, lower case and without the dot, in the list's order, each once.
const QList<QByteArray>& MediaExtensions();

// Whether the file name `name` (no folder) ends in one of MediaExtensions, in any case
// ("CLIP.MP4" is one). A name whose only dot leads it (".mp4") has no extension.
bool IsMediaFileName(QByteArrayView name);
