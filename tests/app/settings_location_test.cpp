// Where setting.ini lives: beside the program when possible, else in the user's config folder.
#include "app/settings_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Runs `fn` in a mount namespace of its own, after `mountFn` has mounted something there;
// the namespace belongs to one thread only and ends with it. False when the machine does not
// allow it (not root).
bool RunInPrivateMount(const std::function<bool()>& mountFn, const std::function<void()>& fn)
{
    bool ran = false;
    std::thread thread([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mountFn())
            return;
        ran = true;
        fn();
    });
    thread.join();
    return ran;
}

// Runs `fn` where `folder` cannot be written to. Tests run as root, which permission bits do
// not stop, so root gets a read-only bind mount of the folder. False when the machine allows
// neither.
bool RunWithReadOnlyFolder(const QString& folder, const std::function<void()>& fn)
{
    const QByteArray native = QFile::encodeName(folder);
    if (::geteuid() != 0) {
        ::chmod(native.constData(), 0555);
        fn();
        ::chmod(native.constData(), 0755);
        return true;
    }
    return RunInPrivateMount(
        [&] {
            return ::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) ==
                       0 &&
                   ::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr) == 0;
        },
        fn);
}

// Runs `fn` with a small file system on `folder` that a file fills to the last byte.
bool RunWithFullFolder(const QString& folder, const std::function<void()>& fn)
{
    const QByteArray native = QFile::encodeName(folder);
    return RunInPrivateMount(
        [&] { return ::mount("tmpfs", native.constData(), "tmpfs", 0, "size=64k,mode=0755") == 0; },
        fn);
}

// Fills the file system of `folder`; call after the files the test needs are made.
void Fill(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) > 0) {
    }
}

class SettingsLocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(ExeFolder()));
        m_store.SetFilePath(QStringLiteral("previous.ini"));
    }
    QString ExeFolder() const { return m_dir.filePath(QStringLiteral("opt/reelmorph")); }
    QString ConfigFolder() const { return m_dir.filePath(QStringLiteral("home/.config")); }
    QString Beside() const { return ExeFolder() + QStringLiteral("/setting.ini"); }
    QString InConfig() const { return ConfigFolder() + QStringLiteral("/Reelmorph/setting.ini"); }

    // The config folder is used, created with its parents, and the file is not made yet.
    void ExpectConfigFallback()
    {
        EXPECT_TRUE(LocateSettingsFile(m_store, ExeFolder(), ConfigFolder()));
        EXPECT_EQ(m_store.FilePath(), InConfig());
        EXPECT_TRUE(QFileInfo(QFileInfo(InConfig()).path()).isDir());
        EXPECT_FALSE(QFileInfo::exists(InConfig()));
    }

    QTemporaryDir m_dir;
    SettingsStore m_store;
};

TEST_F(SettingsLocationTest, CreatesEmptyFileBesideProgram)
{
    EXPECT_TRUE(LocateSettingsFile(m_store, ExeFolder(), ConfigFolder()));
    EXPECT_EQ(m_store.FilePath(), Beside());
    EXPECT_TRUE(QFileInfo(Beside()).isFile());
    EXPECT_EQ(QFileInfo(Beside()).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(ConfigFolder()));

    // First read adds the key with its default.
    EXPECT_EQ(m_store.GetSetting(QStringLiteral("CheckUpdate")), "1");
    EXPECT_EQ(ReadBytes(Beside()), "[DEFAULT]\nCheckUpdate=1\n");
}

TEST_F(SettingsLocationTest, KeepsExistingFileBesideProgram)
{
    QFile file(Beside());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[DEFAULT]\r\nSelectItemNo=7\r\n");
    file.close();
    EXPECT_TRUE(LocateSettingsFile(m_store, ExeFolder(), ConfigFolder()));
    EXPECT_EQ(m_store.FilePath(), Beside());
    EXPECT_EQ(ReadBytes(Beside()), "[DEFAULT]\r\nSelectItemNo=7\r\n");
    EXPECT_EQ(m_store.GetSettingInt(QStringLiteral("SelectItemNo")), 7);
}

TEST_F(SettingsLocationTest, ReadOnlyProgramFolderFallsBackToConfig)
{
    const bool ran = RunWithReadOnlyFolder(ExeFolder(), [&] {
        ExpectConfigFallback();
        EXPECT_FALSE(QFileInfo::exists(Beside()));
        // The first write creates the file in the config folder.
        EXPECT_TRUE(m_store.SetSettingInt(QStringLiteral("SaveFolderType"), 2));
        EXPECT_EQ(ReadBytes(InConfig()), "[DEFAULT]\nSaveFolderType=2\n");
    });
    if (!ran)
        GTEST_SKIP() << "no private read-only mount on this machine";
}

// A setting.ini beside the program that this user cannot write: the user's own file takes
// over, starting as a copy of it, whether that is found at start or at a save.
TEST_F(SettingsLocationTest, UnwritableFileBesideProgramMovesSavesToUserFile)
{
    WriteBytes(Beside(), "; from the installer\n[DEFAULT]\nSaveFolderCreate=Out\nSelectItemNo=4\n");
    const QByteArray before = ReadBytes(Beside());
    ASSERT_TRUE(LocateSettingsFile(m_store, ExeFolder(), ConfigFolder()));
    ASSERT_EQ(m_store.FilePath(), Beside());
    // Read-only for a user; root is stopped by the read-only mount below.
    ::chmod(QFile::encodeName(Beside()).constData(), 0444);
    const bool ran = RunWithReadOnlyFolder(ExeFolder(), [&] {
        // Became unwritable while the program ran: the save moves, and says it saved.
        const platform::Expected<void> saved =
            m_store.SetSettings({{QStringLiteral("SaveFolderType"), QStringLiteral("1")},
                                 {QStringLiteral("SaveFolderPath"), QStringLiteral("/x")}});
        EXPECT_TRUE(saved) << (saved ? std::string() : saved.error().toStdString());
        EXPECT_EQ(m_store.FilePath(), InConfig());
        EXPECT_EQ(ReadBytes(InConfig()), "; from the installer\n[DEFAULT]\nSaveFolderCreate=Out\n"
                                         "SelectItemNo=4\nSaveFolderType=1\nSaveFolderPath=/x\n");
        // The next start goes straight to the user's file.
        SettingsStore next;
        EXPECT_TRUE(LocateSettingsFile(next, ExeFolder(), ConfigFolder()));
        EXPECT_EQ(next.FilePath(), InConfig());
        EXPECT_EQ(next.GetSettingInt(QStringLiteral("SaveFolderType")), 1);
    });
    if (!ran)
        GTEST_SKIP() << "no private read-only mount on this machine";
    EXPECT_EQ(ReadBytes(Beside()), before);
}

// Neither a folder nor a FIFO named setting.ini is opened in a way that waits, or written:
// the settings live in the user's file.
TEST_F(SettingsLocationTest, NonRegularFileBesideProgramIsNeverOpenedOrWritten)
{
    for (const char* kind : {"folder", "fifo"}) {
        SCOPED_TRACE(kind);
        QDir(ExeFolder()).removeRecursively();
        QFile::remove(InConfig());
        ASSERT_TRUE(QDir().mkpath(ExeFolder()));
        const QByteArray native = QFile::encodeName(Beside());
        ASSERT_EQ(qstrcmp(kind, "fifo") == 0 ? ::mkfifo(native.constData(), 0644)
                                             : ::mkdir(native.constData(), 0755),
                  0);
        auto started = std::async(std::launch::async, [&] {
            SettingsStore store;
            LocateSettingsFile(store, ExeFolder(), ConfigFolder());
            const int checkUpdate = store.GetSettingInt(QStringLiteral("CheckUpdate"));
            const bool saved = store.SetSettingInt(QStringLiteral("SaveFolderType"), 2).has_value();
            return std::make_tuple(store.FilePath(), checkUpdate, saved);
        });
        if (started.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Let a reader stuck on the FIFO go before failing.
            ::close(::open(native.constData(), O_WRONLY | O_NONBLOCK));
            FAIL() << "start-up waits on setting.ini";
        }
        const auto [path, checkUpdate, saved] = started.get();
        EXPECT_EQ(path, InConfig());
        EXPECT_EQ(checkUpdate, 1);
        EXPECT_TRUE(saved);
        EXPECT_EQ(ReadBytes(InConfig()), "[DEFAULT]\nCheckUpdate=1\nSaveFolderType=2\n");
        EXPECT_FALSE(QFileInfo(Beside()).isFile());
    }
}

// A file no one encoding reads whole: what can be read is used and copied into the user's
// file; the file itself is never written.
TEST_F(SettingsLocationTest, UndecodableFileBesideProgramSeedsUserFile)
{
    const QByteArray before = "[DEFAULT]\nSaveFolderPath=/ビデオ\nSaveFolderCreate=caf\xe9\n";
    WriteBytes(Beside(), before);
    EXPECT_TRUE(LocateSettingsFile(m_store, ExeFolder(), ConfigFolder()));
    EXPECT_EQ(m_store.FilePath(), InConfig());
    EXPECT_EQ(m_store.GetSetting(QStringLiteral("SaveFolderPath")), "/ビデオ");
    EXPECT_EQ(m_store.GetSetting(QStringLiteral("SaveFolderCreate")), "Converted");
    EXPECT_EQ(ReadBytes(InConfig()),
              "[DEFAULT]\nSaveFolderPath=/ビデオ\nSaveFolderCreate=Converted\n");
    EXPECT_EQ(ReadBytes(Beside()), before);
}

// A full disk: the save says it failed and why, and the file keeps what it held.
TEST_F(SettingsLocationTest, SaveOnAFullDiskFailsWithTheReason)
{
    const bool ran = RunWithFullFolder(ExeFolder(), [&] {
        WriteBytes(Beside(), "[DEFAULT]\nSaveFolderCreate=Out\n");
        Fill(ExeFolder());
        ASSERT_TRUE(LocateSettingsFile(m_store, ExeFolder(), ConfigFolder()));
        ASSERT_EQ(m_store.FilePath(), Beside());
        const platform::Expected<void> saved =
            m_store.SetSettings({{QStringLiteral("SaveFolderCreate"), QString(5000, QChar(u'n'))}});
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), Beside() + ": " + QString::fromLocal8Bit(std::strerror(ENOSPC)));
        EXPECT_EQ(ReadBytes(Beside()), "[DEFAULT]\nSaveFolderCreate=Out\n");
        EXPECT_EQ(QDir(ExeFolder()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("filler"), QStringLiteral("setting.ini")}));
        EXPECT_FALSE(QFileInfo::exists(InConfig()));
    });
    if (!ran)
        GTEST_SKIP() << "a small file system needs root";
}

// A save that cannot make the settings file's folder names the folder on the way that failed,
// and why, not the file that is missing because of it.
TEST_F(SettingsLocationTest, SaveWithoutAFolderSaysWhichFolderFailedAndWhy)
{
    const QString home = QFileInfo(ConfigFolder()).path();
    ASSERT_TRUE(QDir().mkpath(home));
    const auto save = [&] {
        // Nothing can stand beside the program here, so the user's file is chosen.
        EXPECT_TRUE(LocateSettingsFile(m_store, QStringLiteral("/proc/self"), ConfigFolder()));
        EXPECT_EQ(m_store.FilePath(), InConfig());
        return m_store.SetSettings({{QStringLiteral("SaveFolderCreate"), QStringLiteral("Out")}});
    };
    const auto expectReason = [&](const platform::Expected<void>& saved, int error) {
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), ConfigFolder() + QStringLiteral(": フォルダを作成できません (") +
                                     QString::fromLocal8Bit(std::strerror(error)) + u')');
    };

    // A file standing where ~/.config should be: even root cannot make the folder.
    WriteBytes(ConfigFolder(), "");
    expectReason(save(), EEXIST);
    ASSERT_TRUE(QFile::remove(ConfigFolder()));

    const bool ran = RunWithReadOnlyFolder(home, [&] {
        expectReason(save(), ::geteuid() == 0 ? EROFS : EACCES);
        EXPECT_FALSE(QFileInfo::exists(ConfigFolder()));
    });
    if (!ran)
        GTEST_SKIP() << "a read-only home needs root or a user whom permissions stop";
}

// Program folders where no file can be made, even by root.
TEST_F(SettingsLocationTest, UncreatableCandidateFallsBackToConfig)
{
    // A file standing where the program folder should be.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString& exeFolder : {blocker.fileName(), QStringLiteral("/proc/self")}) {
        EXPECT_TRUE(LocateSettingsFile(m_store, exeFolder, ConfigFolder()));
        EXPECT_EQ(m_store.FilePath(), InConfig()) << exeFolder.toStdString();
        EXPECT_FALSE(QFileInfo::exists(InConfig()));
    }
    EXPECT_TRUE(QFileInfo(InConfig()).dir().exists());
}

TEST_F(SettingsLocationTest, DanglingLinkBesideProgramIsNotFollowed)
{
    const QString target = m_dir.filePath(QStringLiteral("elsewhere.ini"));
    ASSERT_TRUE(QFile::link(target, Beside()));
    ExpectConfigFallback();
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(SettingsLocationTest, NoConfigFolderKeepsPreviousFile)
{
    EXPECT_FALSE(LocateSettingsFile(m_store, QStringLiteral("/proc/self"), QString()));
    EXPECT_EQ(m_store.FilePath(), "previous.ini");
}

TEST(SettingsLocationDefault, UsesProgramFolderOrXdgConfig)
{
    // The build folder is normally writable, so the file lands beside the test program; it is
    // removed again unless it was there before.
    const QString beside = QCoreApplication::applicationDirPath() + "/setting.ini";
    const bool existed = QFileInfo::exists(beside);
    SettingsStore store;
    EXPECT_TRUE(LocateSettingsFile(store));
    const QString path = store.FilePath();
    EXPECT_TRUE(path == beside ||
                path == qEnvironmentVariable("XDG_CONFIG_HOME") + "/Reelmorph/setting.ini")
        << path.toStdString();
    if (!existed && path == beside)
        QFile::remove(beside);
}

} // namespace
