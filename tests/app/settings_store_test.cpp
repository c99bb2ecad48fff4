// The settings store: defaults and their write-back, integer reading, unknown keys.
#include "app/settings_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <climits>
#include <ostream>

// Checks what the settings store gives back for missing, odd, unknown and out-of-range values, and
// which bytes it leaves on disk. The fixture points a store at a file in a temporary folder; tests
// usually seed that file with raw bytes, go through the store, then compare the raw bytes again,
// so an unwanted rewrite shows up as well as a wrong value. The integer conversion is also tested
// alone, without a file. This printer sits in the global namespace, as QString does, so that
// GoogleTest finds it by argument-dependent lookup and shows readable text in failures.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A file that cannot be opened reads as empty, so an empty result does not prove that the file
// exists.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it; a failure here leaves only this helper, and the
// calling test runs on.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// GoogleTest builds a new fixture for each test, so no file carries over. The store is declared
// after the folder and is therefore destroyed before the folder is removed.
class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { m_store.SetFilePath(Path()); }
    QString Path() const { return m_dir.filePath(QStringLiteral("setting.ini")); }
    QTemporaryDir m_dir;
    SettingsStore m_store;
};

TEST_F(SettingsStoreTest, MissingKeysReadAsDefaultsAndAreWrittenBack)
{
    WriteBytes(Path(), "");
    const QStringList keys = m_store.Keys();
    ASSERT_EQ(keys, (QStringList{"SelectItemNo", "SaveFolderType", "SaveFolderPath",
                                 "SaveFolderCreate", "CheckUpdate", "LastCheckUpdateTime"}));
    // Matched to the keys by index, so both lists must keep the same order. The loop's reads also
    // decide the order in which lines are added to the empty file.
    const QStringList defaults{"0", "0", "", "Converted", "1", ""};
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(m_store.GetSetting(keys[i]), defaults[i]) << keys[i].toStdString();
    const QByteArray expected = "[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\nSaveFolderPath=\n"
                                "SaveFolderCreate=Converted\nCheckUpdate=1\nLastCheckUpdateTime=\n";
    EXPECT_EQ(ReadBytes(Path()), expected);
    // Read again: nothing more is written.
    EXPECT_EQ(m_store.GetSetting(QStringLiteral("SaveFolderCreate")), "Converted");
    EXPECT_EQ(ReadBytes(Path()), expected);
}

struct StoredCase
{
    const char* name;
    QByteArray line; // the line for SaveFolderCreate in [DEFAULT]
    QString text;    // what GetSetting gives
    int number;      // what GetSettingInt gives
    bool rewritten;  // the default was written over the stored value
};

class SettingsStoredValueTest : public SettingsStoreTest,
                                public ::testing::WithParamInterface<StoredCase>
{
};

TEST_P(SettingsStoredValueTest, ReadsStoredValue)
{
    const StoredCase& c = GetParam();
    // The comment line, the CRLF endings and the neighbouring key are there to show that replacing
    // one value leaves the rest of the file byte for byte.
    const QByteArray before = "; mine\r\n[DEFAULT]\r\n" + c.line + "\r\nCheckUpdate=0\r\n";
    WriteBytes(Path(), before);
    EXPECT_EQ(m_store.GetSetting(QStringLiteral("SaveFolderCreate")), c.text);
    EXPECT_EQ(m_store.GetSettingInt(QStringLiteral("SaveFolderCreate")), c.number);
    EXPECT_EQ(ReadBytes(Path()),
              c.rewritten ? "; mine\r\n[DEFAULT]\r\nSaveFolderCreate=Converted\r\nCheckUpdate=0\r\n"
                          : before);
}

// With "tail" the stored value has 4099 characters: the read gives the first 4095, while the file
// keeps them all.
const QString k4095 = QString(4095, u'v');

// The Negative case shows that a key in the file matches in another letter case and with blanks
// around the equals sign. The case names become part of the test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsStoredValueTest,
    ::testing::Values(
        StoredCase{"EmptyIsNotMissing", "SaveFolderCreate=", "", 0, false},
        StoredCase{"SentinelReadsAsMissing", "SaveFolderCreate=###", "Converted", 0, true},
        StoredCase{"DigitsThenLetters", "SaveFolderCreate=12abc", "12abc", 12, false},
        StoredCase{"NoDigits", "SaveFolderCreate=abc", "abc", 0, false},
        StoredCase{"Negative", "savefoldercreate =  -7", "-7", -7, false},
        StoredCase{"CutTo4095", "SaveFolderCreate=" + k4095.toUtf8() + "tail", k4095, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, UnknownKeysAreNeitherReadNorWritten)
{
    WriteBytes(Path(), "[DEFAULT]\nColour=red\n");
    EXPECT_EQ(m_store.GetSetting(QStringLiteral("Colour")), std::nullopt);
    // The integer read has no "missing" result: the nullopt above becomes 0 here.
    EXPECT_EQ(m_store.GetSettingInt(QStringLiteral("Colour")), 0);
    const platform::Expected<void> saved =
        m_store.SetSetting(QStringLiteral("Colour"), QStringLiteral("blue"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Colour: unknown setting");
    EXPECT_FALSE(m_store.SetSettingInt(QStringLiteral("selectitemno"), 3)); // names are exact
    EXPECT_EQ(ReadBytes(Path()), "[DEFAULT]\nColour=red\n");
}

TEST_F(SettingsStoreTest, IntegersAreWrittenInDecimal)
{
    // No file exists yet; this save creates it together with its section header.
    EXPECT_TRUE(m_store.SetSettingInt(QStringLiteral("SelectItemNo"), -1));
    EXPECT_EQ(ReadBytes(Path()), "[DEFAULT]\nSelectItemNo=-1\n");
    EXPECT_EQ(m_store.GetSettingInt(QStringLiteral("SelectItemNo")), -1);
    EXPECT_TRUE(
        m_store.SetSetting(QStringLiteral("SaveFolderPath"), QStringLiteral("/動画 folder")));
    EXPECT_EQ(m_store.GetSetting(QStringLiteral("SaveFolderPath")), "/動画 folder");
}

TEST_F(SettingsStoreTest, UnusableFileGivesDefaults)
{
    // A folder where the file should be, and a store with no file at all.
    ASSERT_TRUE(QDir().mkpath(Path()));
    SettingsStore unlocated;
    for (SettingsStore* store : {&m_store, &unlocated}) {
        EXPECT_EQ(store->GetSetting(QStringLiteral("SaveFolderCreate")), "Converted");
        EXPECT_EQ(store->GetSettingInt(QStringLiteral("CheckUpdate")), 1);
        // Reads can fall back on defaults, but a save with nowhere to go must report failure.
        EXPECT_FALSE(store->SetSettingInt(QStringLiteral("SelectItemNo"), 4));
    }
    EXPECT_TRUE(QFileInfo(Path()).isDir());
}

TEST(SettingsStoreInstance, IsOneStore)
{
    EXPECT_EQ(&SettingsStore::Instance(), &SettingsStore::Instance());
}

struct SettingToIntCase
{
    const char* text;
    int value;
};

TEST(SettingToInt, ReadsTheLeadingNumberAsTheCRunTimeDoes)
{
    // Leading white space is skipped, U+3000 included, then one sign may stand directly before
    // ASCII digits, and reading stops at the first other character: "0x10" gives 0 and "3.9" gives
    // 3. Values out of range clamp, so 2147483648 gives INT_MAX.
    const SettingToIntCase cases[] = {
        {"", 0},
        {"0", 0},
        {"42", 42},
        {"  -7", -7},
        {"\t\n +5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"-", 0},
        {"- 5", 0},
        {"3.9", 3},
        {"0x10", 0},
        {"007", 7},
        {"+-1", 0},
        {"１２", 0},
        {"\u3000 8", 8},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    for (const SettingToIntCase& c : cases)
        EXPECT_EQ(SettingToInt(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

} // namespace
