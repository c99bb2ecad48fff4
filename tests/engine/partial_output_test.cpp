// The cleaner of half-written outputs removes exactly the files the failed step's own
// arguments named and created, and nothing else.
#include "engine/partial_output.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <unistd.h>

using namespace engine_test;

namespace {

TEST(PartialOutputs, RemovesOnlyWhatTheStepNamedAndCreated)
{
    // "{d}" stands for the case's folder; the output base is {d}/out/clip, the source
    // {d}/clip.mp4 (in mode 1 the source's folder can be the output folder too).
    const struct
    {
        const char* name;
        QStringList args;
        QStringList before;  // files that exist when the step starts
        QStringList during;  // files the step (or someone else) makes while it runs
        QStringList removed; // what the cleaner must remove; everything else must stay
        bool emptyBase = false;
        const char* tail = ""; // the end of the step's error output
    } cases[] = {
        {"created output",
         {"-i", "{d}/clip.mp4", "{d}/out/clip.mp4"},
         {},
         {"{d}/out/clip.mp4"},
         {"{d}/out/clip.mp4"}},
        {"two outputs, one named twice",
         {"{d}/out/clip.mp4", "{d}/out/clip.jpg", "{d}/out/clip.mp4"},
         {},
         {"{d}/out/clip.mp4", "{d}/out/clip.jpg"},
         {"{d}/out/clip.mp4", "{d}/out/clip.jpg"}},
        {"output that existed (-n refused it)",
         {"-n", "{d}/out/clip.mp4"},
         {"{d}/out/clip.mp4"},
         {},
         {}},
        {"same prefix, not named", {"{d}/out/clip.mp4"}, {}, {"{d}/out/clip_edit.mp4"}, {}},
        {"named, but without the output base",
         {"-passlogfile", "{d}/pass.log", "{d}/out/clip.mp4"},
         {},
         {"{d}/pass.log"},
         {}},
        {"source inside the output base",
         {"-i", "{d}/out/clip.avi", "{d}/out/clip.mp4"},
         {"{d}/out/clip.avi"},
         {},
         {}},
        {"no output base", {"{d}/out/clip.mp4"}, {}, {"{d}/out/clip.mp4"}, {}, true},
        // A second program wrote the name after the step looked and before the encoder did.
        {"made meanwhile by another program, refused",
         {"-n", "{d}/out/clip.mp4", "{d}/out/clip.jpg"},
         {},
         {"{d}/out/clip.mp4", "{d}/out/clip.jpg"},
         {"{d}/out/clip.jpg"},
         false,
         "File '{d}/out/clip.mp4' already exists. Exiting.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
        const auto path = [&](const QString& p) { return QString(p).replace("{d}", dir.path()); };
        for (const QString& f : c.before)
            WriteFile(path(f), "before");
        QList<QByteArray> args;
        for (const QString& a : c.args)
            args.append(QFile::encodeName(path(a)));
        const QByteArray base =
            c.emptyBase ? QByteArray() : QFile::encodeName(dir.filePath("out/clip"));
        const PartialOutputs outputs(args, base, QFile::encodeName(dir.filePath("out/clip.avi")));
        for (const QString& f : c.during)
            WriteFile(path(f), "partial");

        QStringList removed;
        for (const QByteArray& p : outputs.RemoveCreated(QFile::encodeName(path(c.tail))))
            removed.append(QFile::decodeName(p));
        QStringList expected;
        for (const QString& f : c.removed)
            expected.append(path(f));
        EXPECT_EQ(removed, expected);
        for (const QString& f : c.before + c.during)
            EXPECT_EQ(QFile::exists(path(f)), !expected.contains(path(f))) << path(f).toStdString();
        for (const QString& f : c.before) {
            QFile file(path(f));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "before") << path(f).toStdString();
        }
    }
}

TEST(PartialOutputs, LeavesWhatIsNotARegularFile)
{
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.filePath("clip"));
    const QByteArray folder = base + "_frames";
    const QByteArray link = base + ".mp4";
    const QByteArray target = QFile::encodeName(dir.filePath("elsewhere.mp4"));
    const PartialOutputs outputs({folder, link}, base, QByteArray());
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(folder)));
    WriteFile(QFile::decodeName(target), "someone's file");
    ASSERT_EQ(::symlink(target.constData(), link.constData()), 0);

    EXPECT_TRUE(outputs.RemoveCreated().isEmpty());
    EXPECT_TRUE(QFileInfo(QFile::decodeName(folder)).isDir());
    EXPECT_TRUE(QFileInfo(QFile::decodeName(link)).isSymLink());
    EXPECT_TRUE(QFile::exists(QFile::decodeName(target)));
}

} // namespace
