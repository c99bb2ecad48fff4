// Where setting.ini lives: beside the program when possible, else in the user's config folder.
#include "app/settings_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs `fn` where `folder` cannot be written to. Tests run as root, which permission bits do
// not stop, so root gets a read-only bind mount of the folder in a mount namespace of its
// own; the namespace belongs to one thread only and ends with it. False when the machine
// allows neither.
bool RunWithReadOnlyFolder(const QString& folder, const std::function<void()>& fn)
{
    const QByteArray native = QFile::encodeName(folder);
    if (::geteuid() != 0) {
        ::chmod(native.constData(), 0555);
        fn();
        ::chmod(native.constData(), 0755);
        return true;
    }
    bool ran = false;
    std::thread thread([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0)
            return;
        ran = true;
        fn();
    });
    thread.join();
    return ran;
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
    QString value;
    EXPECT_TRUE(m_store.GetSetting(QStringLiteral("CheckUpdate"), value));
    EXPECT_EQ(value, "1");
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

TEST_F(SettingsLocationTest, ReadOnlyFileBesideProgramIsStillUsed)
{
    QFile file(Beside());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[DEFAULT]\nSaveFolderCreate=Out\n");
    file.close();
    ::chmod(QFile::encodeName(Beside()).constData(), 0444);
    const bool ran = RunWithReadOnlyFolder(ExeFolder(), [&] {
        EXPECT_TRUE(LocateSettingsFile(m_store, ExeFolder(), ConfigFolder()));
        EXPECT_EQ(m_store.FilePath(), Beside());
        QString value;
        EXPECT_TRUE(m_store.GetSetting(QStringLiteral("SaveFolderCreate"), value));
        EXPECT_EQ(value, "Out");
        // Missing key: default read, write-back fails quietly; explicit writes fail too.
        EXPECT_EQ(m_store.GetSettingInt(QStringLiteral("CheckUpdate")), 1);
        EXPECT_FALSE(m_store.SetSetting(QStringLiteral("SaveFolderCreate"), QStringLiteral("x")));
    });
    if (!ran)
        GTEST_SKIP() << "no private read-only mount on this machine";
    EXPECT_EQ(ReadBytes(Beside()), "[DEFAULT]\nSaveFolderCreate=Out\n");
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

TEST_F(SettingsLocationTest, FolderNamedSettingIniIsUsedWithoutHarm)
{
    ASSERT_TRUE(QDir().mkpath(Beside()));
    EXPECT_TRUE(LocateSettingsFile(m_store, ExeFolder(), ConfigFolder()));
    EXPECT_EQ(m_store.FilePath(), Beside());
    EXPECT_EQ(m_store.GetSettingInt(QStringLiteral("CheckUpdate")), 1);
    EXPECT_FALSE(m_store.SetSettingInt(QStringLiteral("CheckUpdate"), 0));
    EXPECT_TRUE(QFileInfo(Beside()).isDir());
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
