/*
 * Runs the shell's message boxes, input dialogs, input panel calls, font choice and screen depth
 * on the platform's own windows. The fixture compiles the dialog script with some added strings
 * into a resource module and loads it as g_hResInstance, from which texts and templates come. A
 * modal call blocks its thread, so it mostly runs on a worker while the test thread waits for the
 * window, drives it and joins the worker before reading the answer. HoldDialogs keeps such windows
 * open; without it, boxes are answered from a queue. Device type, panel state and module are
 * process-wide, so TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/display/display_depth.h"
#include "shared/sip/sip.h"
#include "client/runtime/dialog_ids.h"
#include "client/runtime/dialogs.h"
#include "client/shell/font_enum.h"
#include "client/runtime/input_dialog.h"
#include "client/runtime/message_box.h"
#include "client/shell/startup.h"
#include "platform/ui/sip.h"
#include "resources/compiler/script.h"
#include "tests/support/device_test.h"
#include "tests/support/wait_scale.h"

namespace {

// Waits, by yielding and for at most ten seconds of real time, for
// something another thread does without a signal of its own.
template <class F>
bool Eventually(F ready) {
  // The steady clock is used because a change of the system time cannot shorten or lengthen the
  // wait.
  auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
  // The condition is tested before the deadline, so something already true succeeds without a
  // wait. It may be called many times and must bear that.
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// A soft input panel of a device that has one: shown or hidden at a place.
struct FakePanel {
  // The state is static because the table holds plain functions: a lambda without captures can
  // reach nothing else.
  static inline bool shown = false;
  static inline RECT rect{0, 200, 240, 280};
  // The table is filled by position, so the lambdas must stay in the order of SipFunctions'
  // members.
  static inline SipFunctions functions{
      [] { return static_cast<DWORD>(SIP_STATUS_AVAILABLE); },
      [](DWORD flags) {
        shown = (flags & SIPF_ON) != 0;
        return TRUE;
      },
      [](SIPINFO* info) {
        // Reports what the show entry last stored, so code under test that asks for the visibility
        // sees the effect of its own request.
        info->fdwFlags = shown ? SIPF_ON : 0;
        info->rcSipRect = rect;
        return TRUE;
      },
      [](ImClsid*) { return TRUE; },
      [](IMENUMPROC) { return TRUE; },
      [](SIPINFO*) { return TRUE; },
  };
};

// Gives a test a freshly built resource module and forgotten panel state. Tests that want a panel
// of known behaviour hand over FakePanel's table themselves.
class ShellDialogsTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Sip_reset_for_test();
    // The module from the shell's own resource script, plus test strings.
    std::ifstream in(QX_SOURCE_DIR "/resources/dialogs.rsc");
    std::stringstream script;
    // The added ids serve single rules: 5000 is the highest number still taken as an id, and
    // string 44 with 250 characters is longer than the loader's limit of 200.
    script << in.rdbuf()
           << "\nstrings {\n  42 \"Question?\"\n  43 \"Caption\"\n  5000 \"Five thousand\"\n  44 \""
           << std::string(250, 'x') << "\"\n}\n";
    qx::rc::Options options;
    options.searchPaths.push_back(QX_SOURCE_DIR);
    qx::rc::Output output;
    std::string error;
    // A failing ASSERT leaves SetUp, and gtest then skips the test body, so no test runs without
    // its module.
    ASSERT_TRUE(qx::rc::CompileScript(script.str(), QX_SOURCE_DIR "/resources/dialogs.rsc", options, output, error)) << error;
    std::vector<BYTE> image;
    ASSERT_TRUE(qx::resource::BuildResourceModule(output.items, qx::resource::kMachineArm, image, error)) << error;
    WriteDeviceFile(u"\\Windows\\VUDidaduv.sbx", std::string(image.begin(), image.end()));
    // Loaded as data, since its resources are wanted and no code of the module has to run.
    g_hResInstance = LoadLibraryExW(u"\\Windows\\VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(g_hResInstance, nullptr);
  }
  void TearDown() override {
    FreeLibrary(g_hResInstance);
    g_hResInstance = nullptr;
    // Reset here and not at the end of the soft key tests, so it also happens when an ASSERT
    // leaves a test early.
    g_dwDeviceType = kDeviceType;
    Sip_reset_for_test();
    FakePanel::shown = false;
    // The base class goes last, the reverse of SetUp, since the module and the panel state were
    // set up on top of it.
    DeviceTest::TearDown();
  }

  // Read from the system, so that expected positions follow the screen instead of fixed numbers.
  static RECT WorkArea() {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
  }
};

TEST_F(ShellDialogsTest, TextArgumentsAreIdsBelow5001) {
  EXPECT_TRUE(Is_string_id(TEXT_ID(5000)));
  EXPECT_FALSE(Is_string_id(TEXT_ID(5001)));
  struct Case {
    const WCHAR* argument;
    const char16_t* stored;  // null: nothing stored
  } cases[] = {
      {nullptr, nullptr},
      {TEXT_ID(IDS_ERROR_CAPTION), u"Error"},
      {TEXT_ID(5000), u"Five thousand"},
      {TEXT_ID(4999), u""},  // an id without a string is an empty text
      {u"plain text", u"plain text"},
  };
  for (const Case& c : cases) {
    WCHAR* string = static_cast<WCHAR*>(malloc(8));  // replaced and freed
    Store_string_or_id(&string, c.argument);
    if (c.stored) {
      ASSERT_NE(string, nullptr);
      EXPECT_EQ(std::u16string(string), c.stored);
    } else {
      EXPECT_EQ(string, nullptr);
    }
    // Whatever the call left belongs to the loop. For the null argument that is a null pointer,
    // which free accepts.
    free(string);
  }
  WCHAR* longText = Load_resource_string(44, nullptr);
  EXPECT_EQ(wcslen(longText), 200u);  // loading reads at most 200 characters
  free(longText);
}

TEST_F(ShellDialogsTest, BoxesByIdsLoadTheirTexts) {
  // One answer is queued for three boxes. The first call takes it and gives IDNO; the two after it
  // are expected to come back with IDOK by themselves.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(Message_box_by_ids(nullptr, 42, 43, MB_YESNO), IDNO);
  EXPECT_EQ(Error_box_by_id(nullptr, 5000), IDOK);
  // 4000 lies in the range of ids but names no string, so the caption becomes empty instead of the
  // number being read as a pointer.
  EXPECT_EQ(Message_box(nullptr, TEXT_ID(42), TEXT_ID(4000), MB_OKCANCEL), IDOK);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, u"Question?");
  EXPECT_EQ(boxes[0].caption, u"Caption");
  EXPECT_EQ(boxes[1].text, u"Five thousand");
  EXPECT_EQ(boxes[1].caption, u"Error");
  // Error_box_by_id is given a text alone; the caption and the single OK button are its own
  // choice.
  EXPECT_EQ(boxes[1].style, static_cast<UINT>(MB_OK));
  EXPECT_EQ(boxes[2].text, u"Question?");
  EXPECT_EQ(boxes[2].caption, u"");
}

// Shows a box on a worker thread and hands it, once its soft keys are
// armed, to `drive`; the box's answer.
template <class F>
int WithSoftKeyBox(UINT style, const WCHAR* caption, F&& drive) {
  // Taken before the thread starts, so that the box cannot be answered before the test has found
  // it.
  qx::ui::HoldDialogs hold;
  int answer = -1;
  std::thread asker([&] { answer = Message_box(nullptr, u"Soft key question", caption, style); });
  HWND box = qx::ui::WaitForDialog(qx::ui::AnyMessageBox());
  EXPECT_NE(box, nullptr);
  if (box) drive(box);
  // Message_box returns when the box is answered, so drive has to close it or this join waits
  // forever. The join also makes the worker's write to answer visible to the return below.
  asker.join();
  return answer;
}

// True once the box and its direct children all have Message_box_softkey_proc as window procedure.
// Tests wait for this before pressing a key, because a key that came earlier would meet the old
// procedure, whichever of these windows had the focus.
bool SoftKeysArmed(HWND box) {
  auto proc = reinterpret_cast<LONG_PTR>(Message_box_softkey_proc);
  for (HWND w = GetWindow(box, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (GetWindowLongPtrW(w, GWLP_WNDPROC) != proc) return false;
  return GetWindowLongPtrW(box, GWLP_WNDPROC) == proc;
}

TEST_F(ShellDialogsTest, SoftKeysAnswerByButtonType) {
  g_dwDeviceType = kSoftKeyDeviceType;
  struct Case {
    UINT type;
    int f1, f2;  // 0: the key does nothing
  } cases[] = {
      {MB_OK, IDOK, 0},           {MB_OKCANCEL, IDOK, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT, IDRETRY},
      {MB_YESNOCANCEL, IDYES, IDNO}, {MB_YESNO, IDYES, IDNO},       {MB_RETRYCANCEL, IDRETRY, IDCANCEL},
  };
  // Six button types with two keys make twelve boxes. For example, MB_YESNO with F2 must give
  // IDNO, the second button.
  for (const Case& c : cases) {
    for (int key : {VK_F1, VK_F2}) {
      int expected = key == VK_F1 ? c.f1 : c.f2;
      int answer = WithSoftKeyBox(c.type, u"Soft", [&](HWND box) {
        ASSERT_TRUE(Eventually([&] { return SoftKeysArmed(box); }));
        // With three buttons and two keys, Cancel cannot be reached by a soft key, so it has to be
        // hidden.
        if (c.type == MB_YESNOCANCEL) {
          EXPECT_FALSE(qx::ui::ControlVisible(box, IDCANCEL));  // only Yes and No
        }
        qx::ui::PressKey(box, key);
        // Met by F2 on MB_OK alone. That the key did nothing shows in the box still being there;
        // the click then ends it, which is why IDOK is expected below.
        if (!expected) {
          EXPECT_TRUE(IsWindow(box));
          qx::ui::ClickButton(box, IDOK);
        }
      });
      EXPECT_EQ(answer, expected ? expected : IDOK) << c.type << " " << key;
    }
  }
}

TEST_F(ShellDialogsTest, SoftKeysWorkForBoxesWithoutCaption) {
  g_dwDeviceType = kSoftKeyDeviceType;
  // A null caption must not keep the keys from being armed. F2 gives IDNO here just as it does for
  // a box with a caption.
  int answer = WithSoftKeyBox(MB_YESNO, nullptr, [](HWND box) {
    ASSERT_TRUE(Eventually([&] { return SoftKeysArmed(box); }));
    qx::ui::PressKey(box, VK_F2);
  });
  EXPECT_EQ(answer, IDNO);
}

TEST_F(ShellDialogsTest, OtherDevicesKeepTheBoxAsItIs) {
  // The soft key device type is not set, so Cancel stays visible and F1 leaves the box open; the
  // click is what ends it.
  int answer = WithSoftKeyBox(MB_YESNOCANCEL, u"Plain", [](HWND box) {
    EXPECT_TRUE(qx::ui::ControlVisible(box, IDCANCEL));
    qx::ui::PressKey(box, VK_F1);
    EXPECT_TRUE(IsWindow(box));
    qx::ui::ClickButton(box, IDCANCEL);
  });
  EXPECT_EQ(answer, IDCANCEL);
}

// Runs the input dialog on a worker thread and hands it to `drive`.
template <class F>
int WithInputDialog(WCHAR* value, UINT minimum, UINT maximum, UINT options, INT low, INT high, F&& drive,
                    const WCHAR* prompt = u"Name:") {
  // The worker reads and writes value, so the caller may look at it after the return and not from
  // drive. It needs room for maximum characters and the ending zero, as the callers give: 11 for
  // 10, 6 for 5, 9 for 8.
  qx::ui::HoldDialogs hold;
  int result = -1;
  std::thread worker([&] { result = Show_input_dialog(nullptr, prompt, u"Input", value, minimum, maximum, options, low, high); });
  HWND dialog = qx::ui::WaitForDialog(qx::ui::ByTemplate(IDD_INPUT_DIALOG));
  EXPECT_NE(dialog, nullptr);
  if (dialog) drive(dialog);
  worker.join();
  return result;
}

TEST_F(ShellDialogsTest, InputDialogEnablesOkByTheMinimumLength) {
  WCHAR value[11] = {};
  // OK follows each change of the text: disabled when empty, enabled after "a", disabled again
  // after the backspace, enabled for "abc". The number range has no say without kInputNumber, or
  // "abc" would be refused.
  int result = WithInputDialog(value, 1, 10, 0, 0, 0x7FFFFFFF, [](HWND dialog) {
    EXPECT_FALSE(qx::ui::ControlEnabled(dialog, IDOK));
    qx::ui::TypeText(dialog, IDC_INPUT_EDIT, u"a");
    EXPECT_TRUE(qx::ui::ControlEnabled(dialog, IDOK));
    qx::ui::TypeText(dialog, IDC_INPUT_EDIT, u"\b");
    EXPECT_FALSE(qx::ui::ControlEnabled(dialog, IDOK));
    qx::ui::TypeText(dialog, IDC_INPUT_EDIT, u"abc");
    EXPECT_TRUE(qx::ui::ClickButton(dialog, IDOK));
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::u16string(value), u"abc");
  // With minimum 0 an empty value is accepted at once.
  value[0] = 0;
  result = WithInputDialog(value, 0, 10, 0, 0, 0x7FFFFFFF, [](HWND dialog) {
    EXPECT_TRUE(qx::ui::ControlEnabled(dialog, IDOK));
    qx::ui::ClickButton(dialog, IDOK);
  });
  // The result tells that OK was accepted, not how much was typed: it is 1 for an empty text too.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(value[0], 0);
}

TEST_F(ShellDialogsTest, InputDialogKeepsItsLengthLimits) {
  WCHAR value[6] = u"xy";
  // The initial "xy" is shown although it is shorter than the minimum of 3; the minimum is applied
  // to OK, not to the start value.
  int result = WithInputDialog(value, 3, 5, 0, 0, 0x7FFFFFFF, [](HWND dialog) {
    EXPECT_EQ(qx::ui::ControlText(dialog, IDC_INPUT_EDIT), u"xy");
    qx::ui::SetControlText(dialog, IDC_INPUT_EDIT, u"");
    qx::ui::TypeText(dialog, IDC_INPUT_EDIT, u"abcdefgh");
    EXPECT_EQ(qx::ui::ControlText(dialog, IDC_INPUT_EDIT), u"abcde");
    qx::ui::ClickButton(dialog, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::u16string(value), u"abcde");
  // OK with too short a value (as Enter gives it) cancels.
  result = WithInputDialog(value, 3, 5, 0, 0, 0x7FFFFFFF, [](HWND dialog) {
    qx::ui::SetControlText(dialog, IDC_INPUT_EDIT, u"ab");
    // Two characters of the required three leave OK disabled, so the command is posted straight to
    // the dialog, past the button.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(result, 0);
  // With minimum 0 any length up to 5 would be accepted, so the 0 comes from Escape and not from
  // the length check.
  result = WithInputDialog(value, 0, 5, 0, 0, 0x7FFFFFFF, [](HWND dialog) { qx::ui::PressKey(dialog, VK_ESCAPE); });
  EXPECT_EQ(result, 0);
}

TEST_F(ShellDialogsTest, InputDialogOptionsPickTheEditControl) {
  struct Case {
    UINT options;
    int edit;
    const char16_t* typed;
    const char16_t* value;
    bool password;
  } cases[] = {
      {0, IDC_INPUT_EDIT, u"aB", u"aB", false},
      {kInputPassword, IDC_INPUT_EDIT, u"pw", u"pw", true},
      {kInputAlternative1, IDC_INPUT_EDIT_UPPER, u"ab", u"AB", false},
      {kInputAlternative2 | kInputAlternative1, IDC_INPUT_EDIT_UPPER, u"ab", u"AB", false},  // the first bit wins
      {kInputAlternative2, IDC_INPUT_EDIT_LOWER, u"AB", u"ab", false},
      {kInputNumber | kInputPassword, IDC_INPUT_EDIT_NUMBER, u"4x2", u"42", true},
  };
  for (const Case& c : cases) {
    WCHAR value[9] = {};
    // The range 0 to 100 matters to the number case alone: the "x" of "4x2" is dropped by the
    // control and 42 lies inside.
    int result = WithInputDialog(value, 1, 8, c.options, 0, 100, [&](HWND dialog) {
      EXPECT_TRUE(qx::ui::ControlVisible(dialog, c.edit)) << c.options;
      // The common edit control must be hidden when another one takes its place, so that the user
      // sees a single field.
      EXPECT_EQ(qx::ui::ControlVisible(dialog, IDC_INPUT_EDIT), c.edit == IDC_INPUT_EDIT) << c.options;
      EXPECT_EQ(SendDlgItemMessageW(dialog, c.edit, EM_GETPASSWORDCHAR, 0, 0), c.password ? u'*' : 0) << c.options;
      qx::ui::TypeText(dialog, c.edit, c.typed);
      qx::ui::ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(result, 1) << c.options;
    EXPECT_EQ(std::u16string(value), c.value) << c.options;
  }
}

TEST_F(ShellDialogsTest, NumbersOutsideTheRangeAreRefusedAndAskedAgain) {
  // One answer for each of the two refusals. They let the worker go on to the next dialog while
  // hold keeps the input dialogs themselves open.
  qx::ui::QueueMessageBoxAnswer(IDOK);
  qx::ui::QueueMessageBoxAnswer(IDOK);
  WCHAR value[9] = u"150";
  qx::ui::HoldDialogs hold;
  int result = -1;
  // Written out because WithInputDialog drives a single dialog, while this one call shows three:
  // 150 is above 99, 0 is below 1, and 42 is accepted.
  std::thread worker([&] { result = Show_input_dialog(nullptr, u"Count:", u"Count", value, 1, 8, kInputNumber, 1, 99); });
  HWND first = qx::ui::WaitForDialog(qx::ui::ByTemplate(IDD_INPUT_DIALOG));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(qx::ui::ControlText(first, IDC_INPUT_EDIT_NUMBER), u"150");
  qx::ui::ClickButton(first, IDOK);
  // The next dialog has the same template, so the old one must be gone first, or the wait below
  // could find it again.
  ASSERT_TRUE(qx::ui::WaitForDialogEnd(first));
  HWND again = qx::ui::WaitForDialog(qx::ui::ByTemplate(IDD_INPUT_DIALOG));
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  EXPECT_EQ(qx::ui::ControlText(again, IDC_INPUT_EDIT_NUMBER), u"150");  // shown again with the value
  qx::ui::SetControlText(again, IDC_INPUT_EDIT_NUMBER, u"0");
  qx::ui::ClickButton(again, IDOK);
  ASSERT_TRUE(qx::ui::WaitForDialogEnd(again));
  HWND third = qx::ui::WaitForDialog(qx::ui::ByTemplate(IDD_INPUT_DIALOG));
  ASSERT_NE(third, nullptr);
  qx::ui::SetControlText(third, IDC_INPUT_EDIT_NUMBER, u"42");
  qx::ui::ClickButton(third, IDOK);
  worker.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::u16string(value), u"42");
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"The value cannot be more than 99.");
  EXPECT_EQ(boxes[0].caption, u"Error");
  EXPECT_EQ(boxes[1].text, u"The value cannot be less than 1.");
}

TEST_F(ShellDialogsTest, LongPromptGrowsTheDialogInsideTheWorkArea) {
  WCHAR value[9] = {};
  RECT plain{}, grown{};
  HWND plainOk = nullptr;
  RECT plainOkRect{}, grownOkRect{};
  WithInputDialog(value, 0, 8, 0, 0, 1, [&](HWND dialog) {
    GetWindowRect(dialog, &plain);
    plainOk = GetDlgItem(dialog, IDOK);
    GetWindowRect(plainOk, &plainOkRect);
    qx::ui::PressKey(dialog, VK_ESCAPE);
  });
  // The prompt tests both reasons to grow: a line end, and a word of 120 characters without a
  // blank to wrap at.
  std::u16string prompt = u"First line\n" + std::u16string(120, u'W');
  WithInputDialog(value, 0, 8, 0, 0, 1, [&](HWND dialog) {
    GetWindowRect(dialog, &grown);
    GetWindowRect(GetDlgItem(dialog, IDOK), &grownOkRect);
    qx::ui::PressKey(dialog, VK_ESCAPE);
  }, prompt.c_str());
  EXPECT_GT(grown.bottom - grown.top, plain.bottom - plain.top);
  EXPECT_GE(grown.right - grown.left, plain.right - plain.left);
  // Measured from each dialog's own top, because the taller dialog may stand elsewhere on the
  // screen.
  EXPECT_GT(grownOkRect.top - grown.top, plainOkRect.top - plain.top);  // OK moved down
  RECT work = WorkArea();
  EXPECT_GE(grown.left, work.left - 3);
  EXPECT_LE(grown.right, work.right + 3);
  EXPECT_GE(grown.top, work.top - 5);
}

TEST_F(ShellDialogsTest, MeasuringWrapsAtBlanksAndCountsLongWords) {
  InitCommonControls();
  HWND control = CreateWindowExW(0, WC_STATIC, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  LOGFONTW log{};
  log.lfHeight = -12;
  std::char_traits<char16_t>::copy(log.lfFaceName, u"Courier New", 11);  // 6 by 14 cells
  HFONT font = CreateFontIndirectW(&log);
  // Set before measuring, since Measure_dialog_text is given the control and no font of its own.
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  struct Case {
    const char16_t* text;
    int limit;
    LONG width, height;
  } cases[] = {
      {u"abc", 60, 18, 14},
      {u"aaa bbb ccc", 42, 42, 28},          // "aaa bbb" / "ccc"
      {u"one\ntwo", 60, 18, 28},
      {u"xxxxxxxxxxxxxxxxxxxx", 30, 30, 56},  // 120 wide: four lines of the limit
      {u"", 30, 0, 14},
  };
  for (const Case& c : cases) {
    SIZE size = Measure_dialog_text(control, c.text, c.limit);
    EXPECT_EQ(size.cx, c.width) << qx::NarrowUtf8(c.text);
    EXPECT_EQ(size.cy, c.height) << qx::NarrowUtf8(c.text);
  }
  DestroyWindow(control);
  // Deleted after the window, which used the font until it was destroyed.
  DeleteObject(font);
}

TEST_F(ShellDialogsTest, CentringKeepsClearOfAShownInputPanel) {
  InitCommonControls();
  RECT work = WorkArea();
  // The top of a centred window. In an area from 0 to 300, height 100 gives 100, so the window
  // runs from 100 to 200. A panel from 150 to 230 then pushes it up to 50, and one from 60 to 120
  // pushes it down to 120. In the last case, height 200 with a panel down to 190, the top becomes
  // 105.
  auto middle = [&](LONG height) { return work.top + (work.bottom - work.top - height) / 2; };
  struct Case {
    bool shown;
    LONG height;
    RECT panel;
    LONG top;
  } cases[] = {
      {false, 100, {0, 0, 0, 0}, middle(100)},
      {true, 100, {0, middle(100) + 50, 240, middle(100) + 130}, middle(100) + 50 - 100},  // crosses its top edge
      {true, 100, {0, middle(100) - 40, 240, middle(100) + 20}, middle(100) + 20},         // crosses its bottom edge
      // Below the panel it would leave the area: 5 above the edge, then kept inside.
      {true, 200, {0, work.top, 240, middle(200) + 140}, work.bottom + 5 - 200},
  };
  for (const Case& c : cases) {
    Sip_reset_for_test();
    Sip_use_functions_for_test(&FakePanel::functions);
    FakePanel::shown = false;
    FakePanel::rect = c.panel;
    // Comes after the table and the rectangle are in place, so the request reaches the fake panel
    // and Center_window finds this case's position.
    if (c.shown) ShowSIP(1);
    HWND window = CreateWindowExW(0, WC_STATIC, u"", WS_POPUP, 0, 0, 80, c.height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(Center_window(window, nullptr));
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.top, c.top) << c.panel.top;
    // The panel moves the window up or down; sideways it stays centred.
    EXPECT_EQ(rect.left, work.left + (work.right - work.left - 80) / 2);
    DestroyWindow(window);
  }
}

TEST_F(ShellDialogsTest, InputPanelRequestsAreCounted) {
  // A device whose core library lacks SipSetInfo has no panel at all.
  static SipFunctions partial = FakePanel::functions;
  // A copy is changed, so FakePanel's table stays whole for other tests. It is static because its
  // address is handed over and must stay valid.
  partial.SipSetInfo = nullptr;
  Sip_use_functions_for_test(&partial);
  EXPECT_EQ(IsSipAPISupported(), 0);
  EXPECT_EQ(IsSipAPISupported(), 0);
  EXPECT_EQ(ShowSIP(1), 0);
  // The table still has its show entry, but with one function lacking it must not be called.
  EXPECT_FALSE(FakePanel::shown);
  EXPECT_EQ(IsSIPVisible(), 0);
  RECT rect{1, 1, 1, 1};
  EXPECT_EQ(GetSIPRect(&rect), 0);
  // A failed call clears the rectangle, so the 1 put in before becomes 0.
  EXPECT_EQ(rect.bottom, 0);
  Sip_use_functions_for_test(&FakePanel::functions);
  // New functions must be looked at anew: support goes from 0 to 1 without a reset in between.
  EXPECT_EQ(IsSipAPISupported(), 1);
  // The count goes 1, 2, 1 and the panel stays visible; the next release brings 0 and hides it.
  // One release more must not make it -1, or the later ShowSIP(1) would reach just 0 and show
  // nothing.
  ShowSIP(1);
  ShowSIP(1);
  ShowSIP(0);
  EXPECT_EQ(IsSIPVisible(), 1);
  ShowSIP(0);
  EXPECT_EQ(IsSIPVisible(), 0);
  ShowSIP(0);  // with the count at 0: hidden, and the count stays 0
  EXPECT_EQ(IsSIPVisible(), 0);
  ShowSIP(1);
  EXPECT_EQ(IsSIPVisible(), 1);
  int shown = 0;
  EXPECT_EQ(CheckSipInfo(kSipMoved, &rect, &shown), 1);
  EXPECT_EQ(shown, 1);
  // Compared with the field and not with 200, because the centring test puts other rectangles
  // there.
  EXPECT_EQ(rect.top, FakePanel::rect.top);
  // Another code than kSipMoved is not handled and gives 0.
  EXPECT_EQ(CheckSipInfo(1, &rect, &shown), 0);
  EXPECT_EQ(InitSip(), 1);
}

// The platform's own panel, bound by name from the core library module.
class PlatformPanelTest : public ShellDialogsTest {
 protected:
  void SetUp() override {
    ShellDialogsTest::SetUp();
    // No table is handed over in this class, so the calls reach the platform's panel, which keeps
    // state of its own beside the client's.
    qx::ui::ResetSipForTest();
  }
  void TearDown() override {
    qx::ui::ResetSipForTest();
    ShellDialogsTest::TearDown();
  }
  // Presses and releases the pointer in the middle of a key, so the text takes the way of a real
  // tap through the panel instead of being sent to the dialog.
  static void Tap(int column, int row) {
    RECT key;
    ASSERT_TRUE(qx::ui::SipKeyRect(column, row, &key));
    const POINT at = {(key.left + key.right) / 2, (key.top + key.bottom) / 2};
    qx::window::InjectPointer(WM_LBUTTONDOWN, at);
    qx::window::InjectPointer(WM_LBUTTONUP, at);
  }
};

TEST_F(PlatformPanelTest, ThePanelTypesIntoTheInputDialog) {
  ASSERT_EQ(IsSipAPISupported(), 1);
  WCHAR value[11] = {};
  const int result = WithInputDialog(value, 1, 10, 0, 0, 0x7FFFFFFF, [](HWND dialog) {
    // The test never asks for the panel: the dialog brings it up, perhaps a little after its
    // window is found, hence the wait.
    ASSERT_TRUE(Eventually([] { return qx::ui::SipWindow() && IsWindowVisible(qx::ui::SipWindow()); }));
    EXPECT_EQ(IsSIPVisible(), 1);
    // Shift holds for one letter: "V" comes out large and the "a" after it small. The backspace
    // removes the "o", and the 4 makes "Va4".
    Tap(0, 3);  // Shift
    Tap(4, 3);  // v
    Tap(0, 2);  // a
    Tap(8, 1);  // o
    Tap(9, 2);  // Backspace
    Tap(3, 0);  // 4
    ASSERT_TRUE(Eventually([&] { return qx::ui::ControlText(dialog, IDC_INPUT_EDIT) == u"Va4"; }))
        << qx::NarrowUtf8(qx::ui::ControlText(dialog, IDC_INPUT_EDIT));
    // A panel that took the foreground would draw the typing away from the dialog.
    EXPECT_NE(GetForegroundWindow(), qx::ui::SipWindow());
    Tap(8, 3);  // Enter: the dialog's default button
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::u16string(value), u"Va4");
  EXPECT_EQ(IsSIPVisible(), 0);  // released when the dialog ended
}

TEST_F(PlatformPanelTest, AnAlignedPanelStaysAndAMisalignedOneIsMovedAndTold) {
  ASSERT_EQ(IsSipAPISupported(), 1);
  ShowSIP(1);
  RECT panel;
  ASSERT_EQ(GetSIPRect(&panel), 1);
  // The gap the panel already keeps to the bottom of the work area, so that the calls with this
  // value ask for the place where it stands.
  const LONG menuBar = WorkArea().bottom - panel.bottom;
  // Aligned to the right edge and above the menu bar: not moved; nothing
  // was remembered before, so nothing changed either.
  EXPECT_EQ(MoveSipToDefaultPosition(menuBar), 0);
  // Now a position is remembered from the call before; the same place again must still count as no
  // change.
  EXPECT_EQ(MoveSipToDefaultPosition(menuBar), 0);
  // A margin 14 larger puts the panel 14 higher at the same size, and the 1 reports the move.
  EXPECT_EQ(MoveSipToDefaultPosition(menuBar + 14), 1);
  RECT moved;
  GetWindowRect(qx::ui::SipWindow(), &moved);
  EXPECT_EQ(moved.bottom, panel.bottom - 14);
  EXPECT_EQ(moved.bottom - moved.top, panel.bottom - panel.top);
  RECT rect;
  int shown = 0;
  EXPECT_EQ(CheckSipInfo(kSipMoved, &rect, &shown), 1);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(EqualRect(&rect, &moved));
  ShowSIP(0);
  EXPECT_FALSE(IsWindowVisible(qx::ui::SipWindow()));
}

TEST_F(PlatformPanelTest, AClipOnKeypadThatIsCurrentIsShownAtStart) {
  qx::ui::OfferClipOnKeypadForTest(true, true);
  EXPECT_EQ(InitSip(), 1);
  EXPECT_EQ(IsSIPVisible(), 1);
  ShowSIP(0);
  // The count is at 0 after the release, so it is the current keypad and not an open request that
  // brings the panel back.
  ShowSipOnFocus();  // the clip-on keypad is current: shown again
  EXPECT_EQ(IsSIPVisible(), 1);
  // Both sides are reset, the platform's panel and the client's record of it, so the next InitSip
  // decides afresh. It gives 1 again although the panel stays hidden: the result does not tell the
  // visibility.
  qx::ui::ResetSipForTest();
  Sip_reset_for_test();
  EXPECT_EQ(InitSip(), 1);  // only the keyboard: hidden
  EXPECT_EQ(IsSIPVisible(), 0);
}

TEST_F(ShellDialogsTest, AsyncMessageBoxAnsweredByAQueuedAnswer) {
  qx::ui::QueueMessageBoxAnswer(IDNO);
  // The record starts with stale values instead of zeros; the window, for one, has to be cleared
  // by the end.
  AsyncDialogResult record{1, 9, reinterpret_cast<HWND>(1), nullptr, 0};
  EXPECT_EQ(Message_box_async(nullptr, u"Keep the session?", u"Async", MB_YESNO, &record), 1);
  // The box's thread writes into the record, so it must live until done is 1, and the result is
  // read after that.
  ASSERT_TRUE(Eventually([&] { return record.done == 1; }));
  EXPECT_EQ(record.result, IDNO);
  EXPECT_EQ(record.window, nullptr);
  // Empties the list, so that the count of one below belongs to the second box alone.
  qx::ui::TakeMessageBoxes();
  // Without a record it only starts.
  EXPECT_EQ(Message_box_async(nullptr, u"Fire and forget", u"Async", MB_OK, nullptr), 1);
  // Each look takes the boxes out of the list. Looks that find none lose nothing, and the one that
  // finds the box ends the wait.
  ASSERT_TRUE(Eventually([] { return qx::ui::TakeMessageBoxes().size() == 1; }));
}

TEST_F(ShellDialogsTest, AsyncMessageBoxIsFoundAndAnswered) {
  qx::ui::HoldDialogs hold;
  AsyncDialogResult record{};
  EXPECT_EQ(Message_box_async(nullptr, u"Continue?", u"Async", MB_OKCANCEL, &record), 1);
  // The window is already known when the call returns, so a caller can act on it without
  // searching.
  ASSERT_NE(record.window, nullptr);
  EXPECT_EQ(record.window, qx::ui::WaitForDialog(qx::ui::ByCaption(u"Async")));
  EXPECT_EQ(record.done, 0);
  qx::ui::ClickButton(record.window, IDCANCEL);
  ASSERT_TRUE(Eventually([&] { return record.done == 1; }));
  EXPECT_EQ(record.result, IDCANCEL);
}

TEST_F(ShellDialogsTest, InputDialogOnAThreadOfItsOwn) {
  qx::ui::HoldDialogs hold;
  WCHAR buffer[5] = {};
  // The 5 is the buffer's size with the ending zero. It overrides the maximum of 20 given below,
  // so "12" followed by "3456" stops at "1234".
  AsyncDialogResult record{0, 0, nullptr, buffer, 5};
  EXPECT_EQ(Start_input_dialog_thread_ex(nullptr, u"PIN:", u"Enter PIN", u"12", 1, 20, 0, 0, 0x7FFFFFFF, &record), 1);
  ASSERT_NE(record.window, nullptr);
  EXPECT_EQ(qx::ui::ControlText(record.window, IDC_INPUT_EDIT), u"12");
  // Sets the caret behind "12" with nothing selected, because typing over a selection would
  // replace it.
  SendDlgItemMessageW(record.window, IDC_INPUT_EDIT, EM_SETSEL, 2, 2);  // after the initial value
  qx::ui::TypeText(record.window, IDC_INPUT_EDIT, u"3456");  // the record holds four characters
  EXPECT_EQ(qx::ui::ControlText(record.window, IDC_INPUT_EDIT), u"1234");
  qx::ui::ClickButton(record.window, IDOK);
  ASSERT_TRUE(Eventually([&] { return record.done == 1; }));
  EXPECT_EQ(record.result, 1);
  EXPECT_EQ(std::u16string(buffer), u"1234");
  AsyncDialogResult empty{};
  // Without a buffer there is no place for the text, so the call is refused and gives 0.
  EXPECT_EQ(Start_input_dialog_thread(nullptr, u"p", u"t", u"", 0, 4, 0, &empty, 0, 1), 0);  // no buffer
}

// A dialog object that records whether its address was stored in the window, and ends with a
// number of its own.
class CountingDialog : public CDialogObject {
 public:
  INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    // The address must already be in DWL_USER at this message, when a dialog sets up its controls.
    if (message == WM_INITDIALOG) initialised = GetWindowLongPtrW(window, DWL_USER) == reinterpret_cast<LONG_PTR>(this);
    // 7 is not the id of the clicked button, which is 1, so getting 7 back shows that the
    // EndDialog value is passed through.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(window, 7);
    return FALSE;
  }
  bool initialised = false;
};

TEST_F(ShellDialogsTest, ModalDialogsRunWithTheirObject) {
  CountingDialog object;
  // Registered before the modal call, which blocks this thread, so no worker is needed to click
  // the button.
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_INPUT_DIALOG), [](HWND dialog) { qx::ui::ClickButton(dialog, IDOK); });
  EXPECT_EQ(Run_modal_dialog(nullptr, IDD_INPUT_DIALOG, &object, g_hResInstance), 7);
  EXPECT_TRUE(object.initialised);
  // No template has this id, so no dialog can be made and the call gives -1.
  EXPECT_EQ(Run_modal_dialog(nullptr, 4242, &object, g_hResInstance), -1);
  EXPECT_NE(Process_pending_messages(), 0);  // no application object
}

TEST_F(ShellDialogsTest, FontEnumerationPrefersCourierNew) {
  auto face = [](const char16_t* name, bool variable) {
    LOGFONTW log{};
    std::char_traits<char16_t>::copy(log.lfFaceName, name, std::char_traits<char16_t>::length(name));
    TEXTMETRICW metric{};
    // The Windows flag means the opposite of its name: TMPF_FIXED_PITCH is set for a font of
    // variable pitch.
    metric.tmPitchAndFamily = variable ? TMPF_FIXED_PITCH : 0;
    return std::make_pair(log, metric);
  };
  struct Case {
    std::vector<std::pair<const char16_t*, bool>> faces;
    const char16_t* chosen;
    size_t calls;  // until the enumeration stops
  } cases[] = {
      {{{u"Courier", false}, {u"Courier New", false}, {u"Tahoma", false}}, u"Courier New", 2},
      {{{u"Courier", false}, {u"Tahoma", false}}, u"Courier", 2},
      {{{u"Courier New", true}, {u"Courier", false}}, u"Courier", 2},  // a variable-pitch face is passed over
      {{{u"Tahoma", true}}, u"", 1},
  };
  for (const Case& c : cases) {
    WCHAR chosen[LF_FACESIZE] = {};
    size_t calls = 0;
    for (auto& [name, variable] : c.faces) {
      auto [log, metric] = face(name, variable);
      ++calls;
      // A 0 from the procedure stops the enumeration, and the stopping call is counted. "Courier
      // New" in second place gives 2 and "Tahoma" is not reached, while "Courier" is just kept in
      // case nothing better follows.
      if (!Font_enum_proc(&log, &metric, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(chosen))) break;
    }
    EXPECT_EQ(std::u16string(chosen), c.chosen);
    EXPECT_EQ(calls, c.calls);
  }
  // Through the platform's enumeration of its faces.
  WCHAR chosen[LF_FACESIZE] = {};
  HDC dc = GetDC(nullptr);
  // EnumFontFamiliesW returns the procedure's last value, so 0 means that it stopped at the wanted
  // face.
  EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, Font_enum_proc, reinterpret_cast<LPARAM>(chosen)), 0);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(std::u16string(chosen), u"Courier New");
}

TEST_F(ShellDialogsTest, DisplayDepthIsTheScreensOrTwoForAPrinter) {
  EXPECT_EQ(Get_display_bits_per_pixel(), 16);
  // With argument 1 the answer is 2 even while the screen has 16 bits.
  EXPECT_EQ(Get_display_bits_per_pixel(1), 2);
  // Changing the screen shows that the depth is read at the call and not fixed at 16.
  qx::gdi::SetScreenBitsPerPixel(2);
  EXPECT_EQ(Get_display_bits_per_pixel(), 2);
  // The depth holds for the whole process, so it is put back for the tests that follow.
  qx::gdi::ResetForTest();
}

}  // namespace
