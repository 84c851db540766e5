/*
 * Files small clips in a library under a folder and a name, then reads them back by folder or by
 * full path. Each test starts from an empty library, and the refusal cases each get their own.
 * Where the library has something to report, a log capture made before the call collects the line.
 */
#include "runtime/audio/clip_library.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/log.h"

namespace zf {
namespace {

// The samples are all zero because only names, formats and lengths matter here. The count covers
// all channels together: 101 samples in 2 channels is 50 frames and a half.
ClipPtr MakeClip(std::string name, std::size_t samples = 100, int channels = 1, int sampleRate = 44100) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->channels = channels;
  clip->sampleRate = sampleRate;
  clip->samples.assign(samples, 0);
  return clip;
}

std::vector<std::string> Names(const std::vector<ClipPtr>& clips) {
  std::vector<std::string> names;
  for (const ClipPtr& c : clips) names.push_back(c->name);
  return names;
}

TEST(ClipLibraryTest, LoadListsOnlyTheFolderItselfInNameOrder) {
  ClipLibrary library;
  library.Add("Sounds", MakeClip("Game.Whistle"));
  library.Add("Sounds", MakeClip("Game.Kick"));
  library.Add("Sounds/Extra", MakeClip("Game.Far"));  // a sub-folder's clip is not the folder's
  library.Add("SoundsOld", MakeClip("Game.Old"));     // nor is a folder that merely starts alike
  library.Add("Music", MakeClip("Red"));

  EXPECT_EQ(Names(library.Load("Sounds")), (std::vector<std::string>{"Game.Kick", "Game.Whistle"}));
  // A trailing slash names the same folder.
  EXPECT_EQ(Names(library.Load("Sounds/")), (std::vector<std::string>{"Game.Kick", "Game.Whistle"}));
  EXPECT_EQ(Names(library.Load("Sounds/Extra")), (std::vector<std::string>{"Game.Far"}));
  EXPECT_EQ(library.Find("Sounds/Game.Kick")->name, "Game.Kick");
  EXPECT_EQ(library.Find("Music/Red")->name, "Red");
  // Find wants the exact path, so a clip in a sub-folder is not found from the parent, nor a bare
  // name without its folder.
  EXPECT_EQ(library.Find("Sounds/Game.Far"), nullptr);
  EXPECT_EQ(library.Find("Game.Kick"), nullptr);
}

TEST(ClipLibraryTest, EmptyFolderIsLoggedAndEmpty) {
  ClipLibrary library;
  library.Add("Music", MakeClip("Red"));
  LogCapture log;
  EXPECT_TRUE(library.Load("Sounds").empty());
  EXPECT_TRUE(log.Contains("Clip library: no clips in folder \"Sounds\""));
}

TEST(ClipLibraryTest, MalformedClipsAreRefusedWithAnError) {
  struct Case {
    const char* what;
    const char* folder;
    ClipPtr clip;
  };
  const Case cases[] = {
      {"null clip", "Sounds", nullptr},
      {"no name", "Sounds", MakeClip("")},
      {"slash in name", "Sounds", MakeClip("Game/Kick")},
      {"no folder", "", MakeClip("Game.Kick")},
      {"no channels", "Sounds", MakeClip("Game.Kick", 100, 0)},
      {"no sample rate", "Sounds", MakeClip("Game.Kick", 100, 1, 0)},
      {"half a stereo frame", "Sounds", MakeClip("Game.Kick", 101, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Library and capture are new for each case, so the size of 0 and the single error line belong
    // to that case alone.
    ClipLibrary library;
    LogCapture log;
    library.Add(c.folder, c.clip);
    EXPECT_EQ(library.Size(), 0u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
  }
}

TEST(ClipLibraryTest, AddingAtATakenPathReplacesTheClip) {
  ClipLibrary library;
  // The names are equal, so the lengths 10 and 20 tell which clip was kept.
  library.Add("Sounds", MakeClip("Game.Kick", 10));
  library.Add("Sounds", MakeClip("Game.Kick", 20));
  EXPECT_EQ(library.Size(), 1u);
  EXPECT_EQ(library.Find("Sounds/Game.Kick")->samples.size(), 20u);
}

}  // namespace
}  // namespace zf
