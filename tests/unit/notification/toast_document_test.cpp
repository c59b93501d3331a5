// The Windows toast document, the application identity rule and the sound table (with the names the
// Linux desktop plays instead), as tables.
#include "integration/notification/toast_document.h"

#include <gtest/gtest.h>

#include "base/markup_escape.h"
#include "integration/notification/toast_sound.h"

namespace ferroway::integration {
namespace {

// Builds a document for the fixed identifier. The major version defaults to 10, so a test names it
// just where the template depends on it.
std::string document(const std::string& title, const std::string& body, std::optional<std::string> sound,
                     int major = 10) {
  return toast_document(Toast{title, body, std::move(sound), "com.balvek.ferroway"}, major);
}

// Assembles the whole document as text, so spacing and line breaks are compared too. Title and
// body must be passed in already escaped, because nothing is escaped here.
std::string expected(const std::string& template_name, const std::string& title, const std::string& body,
                     const std::string& audio) {
  // The second text line stays empty in both templates; the title goes into the first and the body
  // into the third.
  return "<toast duration=\"short\">\n  <visual>\n    <binding template=\"" + template_name +
         "\">\n      <text id=\"1\">" + title +
         "</text>\n      <text id=\"2\"></text>\n      <text id=\"3\">" + body +
         "</text>\n    </binding>\n  </visual>\n" + audio + "</toast>\n";
}

// The element that mutes a toast. Leaving the audio element out is not the same, as Windows then
// plays its default sound.
const std::string kSilent = "  <audio silent=\"true\"/>\n";

TEST(ToastDocument, HoldsTheTitleAnEmptyLineAndTheBodyUnderTheTemplateOfTheVersion) {
  EXPECT_EQ(document("Ferroway", "", std::nullopt), expected("ToastGeneric", "Ferroway", "", kSilent));
  EXPECT_EQ(document("Hi", "There", std::nullopt, 7), expected("ToastGeneric", "Hi", "There", kSilent));
  // Version 7 is the lowest tested with ToastGeneric, and 6 falls back to the older template. The
  // texts keep their places.
  EXPECT_EQ(document("Hi", "There", std::nullopt, 6), expected("ToastText04", "Hi", "There", kSilent));
}

TEST(ToastDocument, EscapesTheFiveSpecialCharactersSoMarkupShowsLiterally) {
  // Each character is replaced once. If "&" were replaced after the others, "&lt;" would turn into
  // "&amp;lt;" and the markup would show up wrongly.
  EXPECT_EQ(escape_markup(R"(<b>Tom & "Jerry's"</b>)"),
            "&lt;b&gt;Tom &amp; &quot;Jerry&apos;s&quot;&lt;/b&gt;");
  // Text beyond ASCII passes through unchanged and is not turned into numeric entities.
  EXPECT_EQ(escape_markup("plain ünïcode"), "plain ünïcode");
  EXPECT_EQ(document("<script>&", "a'b\"c", std::nullopt),
            expected("ToastGeneric", "&lt;script&gt;&amp;", "a&apos;b&quot;c", kSilent));
}

TEST(ToastDocument, ChoosesTheAudioElementFromTheSoundTable) {
  const auto src = [](const std::string& source) { return "  <audio src=\"" + source + "\"/>\n"; };
  // An absent sound mutes the toast, whereas "Default" yields no audio element. Alarms and calls
  // use the Looping group of sounds. The unnumbered name is the first of its series, so numbers
  // run from 2 to 10 and "Alarm1" counts as unknown.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, kSilent},
      {"Default", ""},
      {"Mail", src("ms-winsoundevent:Notification.Mail")},
      {"IM", src("ms-winsoundevent:Notification.IM")},
      {"Reminder", src("ms-winsoundevent:Notification.Reminder")},
      {"SMS", src("ms-winsoundevent:Notification.SMS")},
      {"Alarm", src("ms-winsoundevent:Notification.Looping.Alarm")},
      {"Alarm2", src("ms-winsoundevent:Notification.Looping.Alarm2")},
      {"Alarm10", src("ms-winsoundevent:Notification.Looping.Alarm10")},
      {"Call", src("ms-winsoundevent:Notification.Looping.Call")},
      {"Call7", src("ms-winsoundevent:Notification.Looping.Call7")},
      // Names are exact: another case, another name or a number out of the range is silent.
      {"mail", kSilent},
      {"default", kSilent},
      {"Beep", kSilent},
      {"Alarm1", kSilent},
      {"Alarm11", kSilent},
      {"Call0", kSilent},
      {"", kSilent},
  };
  for (const auto& [sound, audio] : cases) {
    EXPECT_EQ(document("t", "b", sound), expected("ToastGeneric", "t", "b", audio))
        << sound.value_or("(absent)");
  }
}

TEST(ToastSound, MapsToTheFreedesktopSoundNames) {
  struct Case {
    std::optional<std::string> sound;
    bool suppress;
    std::optional<std::string> name;
  };
  // There are three outcomes: suppress for an absent or unknown sound, neither suppress nor a name
  // for "Default", and a name for the rest. Several sounds share one name, since IM and SMS map
  // alike and the numbers of alarms and calls make no difference.
  const std::vector<Case> cases = {
      {std::nullopt, true, std::nullopt},
      {"Beep", true, std::nullopt},
      {"mail", true, std::nullopt},
      {"Default", false, std::nullopt},
      {"Mail", false, "message-new-email"},
      {"IM", false, "message-new-instant"},
      {"SMS", false, "message-new-instant"},
      {"Reminder", false, "alarm-clock-elapsed"},
      {"Alarm", false, "alarm-clock-elapsed"},
      {"Alarm9", false, "alarm-clock-elapsed"},
      {"Call", false, "phone-incoming-call"},
      {"Call10", false, "phone-incoming-call"},
  };
  for (const auto& c : cases) {
    const FreedesktopSound sound = freedesktop_sound(c.sound);
    EXPECT_EQ(sound.suppress, c.suppress) << c.sound.value_or("(absent)");
    EXPECT_EQ(sound.name, c.name) << c.sound.value_or("(absent)");
  }
}

// Windows attributes a toast to an application identity it knows, which a program started from its
// build folder usually lacks.
TEST(ToastIdentity, ADevelopmentBuildRunFromItsBuildFolderBorrowsPowerShellsIdentity) {
  const std::string id = "com.balvek.ferroway";
  const std::string powershell =
      "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";
  // The folder has to end in \target\debug or \target\release, as whole components and in this
  // exact case. That is why "mytarget", "Debug", a subfolder such as deps and a path with forward
  // slashes all keep the program's own identity.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Program Files\\Ferroway", id},
      {"C:\\src\\ferroway\\target\\debug", powershell},
      {"C:\\src\\ferroway\\target\\release", powershell},
      {"D:\\target\\release", powershell},
      {"C:\\src\\ferroway\\target\\debug\\deps", id},
      {"C:\\src\\ferroway\\target\\Debug", id},
      {"C:\\src\\ferroway\\mytarget\\debug", id},
      {"/home/dev/ferroway/target/debug", id},
      {"", id},
  };
  for (const auto& [folder, identity] : cases) EXPECT_EQ(toast_app_identity(folder, id), identity) << folder;
}

}  // namespace
}  // namespace ferroway::integration
