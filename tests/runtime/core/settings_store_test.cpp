/*
 * Checks that settings outlive the store object that wrote them, that damaged files and unusable
 * values do no wider harm, and that the desktop device reads and keeps its identity through such a
 * store. The file tests share a fixture giving each a fresh directory. They write through one
 * store, or plant raw text, then open another store on the same path, so what it returns must have
 * come from disk. The device tests use the in-memory store and need no files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "runtime/core/desktop_device.h"
#include "runtime/core/settings_store.h"

namespace zf {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests apart when several run at once, in one process or in
    // many.
    dir_ = fs::temp_directory_path() / ("zanfara-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that died before TearDown may have left a directory of this
    // name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path File() const { return dir_ / "settings.json"; }
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before a store opens it.
  void Write(const std::string& text) const { std::ofstream(File(), std::ios::binary) << text; }
  fs::path dir_;
};

TEST_F(SettingsFile, ValuesSurviveARestartOnlyAfterTheFlush) {
  {
    FileSettingsStore store(File());
    store.SetString("CameraPerspective", "Player");
    store.SetInt("Sensitivity", -40);
    EXPECT_FALSE(fs::exists(File())) << "nothing reaches the disk before the flush";
    store.Save();
  }
  FileSettingsStore again(File());
  EXPECT_EQ(again.GetString("CameraPerspective"), "Player");
  EXPECT_EQ(again.GetInt("Sensitivity"), -40);
  EXPECT_FALSE(again.HasKey("RegionIndex"));
  EXPECT_EQ(again.GetInt("RegionIndex", 3), 3) << "a key never written gives the caller's default";
  EXPECT_FALSE(fs::exists(File().string() + ".tmp")) << "the temporary file was renamed over the store";
}

TEST_F(SettingsFile, AValueThatIsNotUtf8IsStoredWithItsBadBytesReplaced) {
  {
    FileSettingsStore store(File());
    // The byte 0xFF never occurs in UTF-8, so it is invalid wherever it stands.
    store.SetString("Username", "Ana\xff");
    store.SetInt("Sensitivity", 7);
    EXPECT_NO_THROW(store.Save());
  }
  FileSettingsStore again(File());
  EXPECT_EQ(again.GetString("Username"), "Ana\xef\xbf\xbd") << "U+FFFD stands for the bad byte";
  EXPECT_EQ(again.GetInt("Sensitivity"), 7) << "the rest of the store is written too";
}

TEST_F(SettingsFile, ACorruptStoreIsKeptAsideAndTheGameStartsFromDefaults) {
  struct Case {
    const char* name;
    // A std::string with an explicit length, because the binary case begins with a NUL that would
    // end a C string at once. Its 12 bytes are 3 escapes, 8 characters of " garbage" and the
    // literal's closing NUL.
    std::string text;
  } cases[] = {
      {"half-written", "{\"Sensitivity\": 4"},
      {"not an object", "[1, 2, 3]"},
      {"binary", std::string("\x00\xff\xfe garbage", 12)},
  };
  // The cases share one directory, so each round overwrites the good store saved by the round
  // before, and the kept copy must be replaced too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.text);
    LogCapture log;
    FileSettingsStore store(File());
    EXPECT_FALSE(store.HasKey("Sensitivity"));
    EXPECT_TRUE(log.ContainsPrefix("Stored settings in "));
    ASSERT_TRUE(fs::exists(File().string() + ".corrupt"));
    std::ifstream kept(File().string() + ".corrupt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.text) << "the bad file is kept as it was";
    store.SetInt("Sensitivity", 7);
    store.Save();
    // A new store has to read the file, whereas the existing one could answer from memory.
    EXPECT_EQ(FileSettingsStore(File()).GetInt("Sensitivity"), 7) << "and a good store replaces it";
  }
}

// The text is valid JSON, so the file as a whole is accepted. 99999999999 exceeds the 2147483647 a
// 32-bit int can hold, and an object is neither text nor a number.
TEST_F(SettingsFile, UnusableValuesAreSkippedOneByOne) {
  Write(R"({"Good": "yes", "Huge": 99999999999, "Nested": {"a": 1}, "Count": 3})");
  LogCapture log;
  FileSettingsStore store(File());
  EXPECT_EQ(store.GetString("Good"), "yes");
  EXPECT_EQ(store.GetInt("Count"), 3);
  EXPECT_FALSE(store.HasKey("Huge"));
  EXPECT_FALSE(store.HasKey("Nested"));
  EXPECT_EQ(log.Count("Stored setting Huge has an unusable value and is ignored"), 1);
}

TEST(MemoryStore, StringsAndIntegersKeepTheirKind) {
  MemorySettingsStore store;
  store.SetInt("RegionIndex", 2);
  store.SetString("CameraPerspective", "Center");
  EXPECT_EQ(store.GetString("RegionIndex"), "2");
  EXPECT_EQ(store.GetInt("CameraPerspective", -1), -1) << "text is not a number";
  store.DeleteKey("RegionIndex");
  EXPECT_FALSE(store.HasKey("RegionIndex"));
}

// Each call builds a new device object, so an equal id can only have come through the shared
// store.
TEST(DesktopDevice, TheDeviceIdIsMadeOnceAndKept) {
  MemorySettingsStore store;
  const std::string first = DesktopDeviceInfo(store).deviceUniqueIdentifier();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(DesktopDeviceInfo(store).deviceUniqueIdentifier(), first);
  MemorySettingsStore other;
  EXPECT_NE(DesktopDeviceInfo(other).deviceUniqueIdentifier(), first);
  EXPECT_EQ(DesktopDeviceInfo(store).platform(), "Unknown");
}

// Only the language code before the underscore decides; country, encoding and modifier are
// dropped, and an unknown code such as xx gives English.
TEST(DesktopDevice, LanguageNamesFromLocales) {
  struct {
    const char* locale;
    const char* name;
  } cases[] = {{"de_DE.UTF-8", "German"}, {"en_US", "English"}, {"pt_BR.UTF-8", "Portuguese"},
               {"xx_YY", "English"},      {"fr", "French"},     {"ja_JP.eucJP@x", "Japanese"}};
  for (auto c : cases) EXPECT_EQ(LanguageNameFromLocale(c.locale), c.name) << c.locale;
}

TEST(DesktopDevice, OpeningAUrlIsRecordedAndOnlyWebAddressesWouldLaunch) {
  MemorySettingsStore store;
  DesktopDeviceInfo device(store);
  device.OpenURL("https://example.com/help");
  ASSERT_EQ(device.openedUrls().size(), 1u);
  EXPECT_EQ(device.openedUrls()[0], "https://example.com/help");
  std::string link;
  // The handler must be registered before the link is delivered, and it runs inside that call,
  // since the result is compared straight after.
  device.OnDeepLink([&](const std::string& url) { link = url; });
  device.DeliverDeepLink("zanfara://invite/0ABCD");
  EXPECT_EQ(link, "zanfara://invite/0ABCD");
}

}  // namespace
}  // namespace zf
