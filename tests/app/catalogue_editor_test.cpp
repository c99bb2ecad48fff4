// --edit-catalogue: the user's own copy of the catalogue, made once and handed to xdg-open.
#include "app/catalogue_editor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ostream>
#include <sys/stat.h>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

const QByteArray kDefault = "[Item0]\nTitle=既定 >> MP4\nCommand0=ffmpeg -n -i \"<%InputFile%>\" "
                            "\"<%OutputFile%>.mp4\"\n";

class CatalogueEditorTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedPath = qgetenv("PATH");
        m_savedMask = ::umask(022);
        // A stand-in for xdg-open that writes each call to a log, one argument per line and
        // "--" after the call, and exits with the status written in a file beside it.
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("bin")));
        m_log = m_dir.filePath("xdg-open.log");
        const QString exitFile = m_dir.filePath("xdg-open.exit");
        WriteBytes(exitFile, "0");
        const QString script = m_dir.filePath("bin/xdg-open");
        WriteBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                               m_log.toUtf8() + "'\necho -- >> '" + m_log.toUtf8() +
                               "'\nexit \"$(cat '" + exitFile.toUtf8() + "')\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_dir.filePath("bin")) + ":" + m_savedPath);

        m_default = m_dir.filePath("lib/reelmorph/Transcoding.ini");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_default).path()));
        WriteBytes(m_default, kDefault);
        // Blanks, quotes and shell syntax in the folder: the path must still reach xdg-open
        // as one argument and run nothing.
        m_user = m_dir.filePath("my config $(touch pwned) 'x' \"y\"/Reelmorph/Transcoding.ini");
    }
    void TearDown() override
    {
        qputenv("PATH", m_savedPath);
        ::umask(m_savedMask);
    }

    int Run(const QString& user)
    {
        m_out.clear();
        m_err.clear();
        QTextStream out(&m_out);
        QTextStream err(&m_err);
        return EditCatalogue(user, m_default, out, err);
    }

    // The argument lists xdg-open was called with, in order.
    QList<QStringList> Calls() const
    {
        QList<QStringList> calls;
        QStringList call;
        for (const QString& line : QString::fromUtf8(ReadBytes(m_log)).split('\n')) {
            if (line == "--") {
                calls.append(call);
                call.clear();
            } else if (!line.isEmpty()) {
                call.append(line);
            }
        }
        return calls;
    }

    QTemporaryDir m_dir;
    QByteArray m_savedPath;
    mode_t m_savedMask = 022;
    QString m_log;
    QString m_default;
    QString m_user;
    QString m_out;
    QString m_err;
};

TEST_F(CatalogueEditorTest, CopiesTheDefaultOnceAndNeverOverwritesTheUsersCatalogue)
{
    ASSERT_EQ(Run(m_user), 0) << m_err.toStdString();
    EXPECT_EQ(ReadBytes(m_user), kDefault);
    EXPECT_EQ(Calls(), (QList<QStringList>{{m_user}}));
    EXPECT_TRUE(m_out.contains(m_user)) << m_out.toStdString();
    // A file the user owns with the usual mode, and nothing else left in the folder.
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(m_user).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(QDir(QFileInfo(m_user).path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Transcoding.ini"});
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("pwned")));

    // The user edits it, an upgrade changes the default: the user's file stays as it is.
    const QByteArray mine = kDefault + "[Item95]\nTitle=自分用 >> 私の形式\n";
    WriteBytes(m_user, mine);
    WriteBytes(m_default, "[Item0]\nTitle=New default\n");
    ASSERT_EQ(Run(m_user), 0) << m_err.toStdString();
    EXPECT_EQ(ReadBytes(m_user), mine);
    EXPECT_EQ(Calls(), (QList<QStringList>{{m_user}, {m_user}}));

    // Even with no default left to copy, an existing user catalogue is opened.
    QFile::remove(m_default);
    EXPECT_EQ(Run(m_user), 0) << m_err.toStdString();
    EXPECT_EQ(ReadBytes(m_user), mine);
    EXPECT_EQ(Calls().size(), 3);
}

struct FailureCase
{
    const char* name;
    void (*setup)(CatalogueEditorTest&);
    bool userFileAfter; // the user's catalogue exists afterwards
    int calls;          // calls of xdg-open
    bool namesUserFile; // the message names the user's file, to be edited by hand
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class CatalogueEditorFailure : public CatalogueEditorTest,
                               public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(CatalogueEditorFailure, ExitsWithOneAndSaysWhy)
{
    const FailureCase& c = GetParam();
    c.setup(*this);
    EXPECT_EQ(Run(m_user), 1);
    EXPECT_EQ(!m_user.isEmpty() && QFileInfo::exists(m_user), c.userFileAfter);
    EXPECT_EQ(Calls().size(), c.calls);
    EXPECT_FALSE(m_err.isEmpty());
    if (c.namesUserFile) {
        EXPECT_TRUE(m_err.contains(m_user)) << m_err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueEditorFailure,
    ::testing::Values(
        FailureCase{"NoDefaultToCopy", [](CatalogueEditorTest& t) { QFile::remove(t.m_default); },
                    false, 0, true},
        FailureCase{"ConfigFolderCannotBeMade",
                    [](CatalogueEditorTest& t) {
                        WriteBytes(t.m_dir.filePath("a file"), "not a folder");
                        t.m_user = t.m_dir.filePath("a file/Reelmorph/Transcoding.ini");
                    },
                    false, 0, true},
        FailureCase{"NoConfigFolderAtAll", [](CatalogueEditorTest& t) { t.m_user.clear(); }, false,
                    0, false},
        FailureCase{
            "XdgOpenFails",
            [](CatalogueEditorTest& t) { WriteBytes(t.m_dir.filePath("xdg-open.exit"), "3"); },
            true, 1, true},
        FailureCase{
            "NoXdgOpenOnPath",
            [](CatalogueEditorTest& t) { qputenv("PATH", QFile::encodeName(t.m_dir.path())); },
            true, 0, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

} // namespace
