// Lumquist driven as a person drives it, headless: the start question, the
// tree and the form, the add, rename, remove and save commands with their
// dialogs and messages, and the file they leave, read back with the
// module reader (llvm-readobj and wrestool check the same files in the
// loader's tests).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>

#include "desktop/resedit/item_form.h"
#include "desktop/resedit/lumquist_app.h"
#include "desktop/resedit/lumquist_doc.h"
#include "desktop/resedit/lumquist_ids.h"
#include "desktop/resedit/lumquist_view.h"
#include "desktop/resedit/main_frame.h"
#include "platform/core/cmdline.h"
#include "platform/core/world.h"
#include "platform/devices/sound.h"
#include "platform/mfc/automation.h"
#include "platform/ui/automation.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/messagebox.h"
#include "tests/support/desktop_test.h"

namespace {

using qx::resource::ResourceItem;
using qx::resource::ResourceName;

// Reads a fixture whole and in binary, so that line ends and zero bytes survive. A name that can't
// be opened gives an empty string rather than a failure here; the comparison that uses it fails
// instead.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(QX_SOURCE_DIR) + "/tests/fixtures/resedit/" + name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The machine field follows the four-byte signature of the PE header, whose offset stands at byte
// 60. Only the low two bytes of that offset are read, enough for a header in the first 64 KB. With
// the header at 192 the field is bytes 196 and 197, and C0 01 there reads as 0x1C0. The casts to
// BYTE keep 0xC0 from being sign-extended where char is signed. The image must reach past the
// field, as nothing is checked.
WORD MachineOf(const std::string& image) {
  const size_t pe = static_cast<BYTE>(image[60]) | static_cast<BYTE>(image[61]) << 8;
  return static_cast<WORD>(static_cast<BYTE>(image[pe + 4]) | static_cast<BYTE>(image[pe + 5]) << 8);
}

// The counterpart of MachineOf: it patches the same two bytes, low byte first. The image comes by
// value, so a caller's templateImage_ keeps its own machine.
std::string WithMachine(std::string image, WORD machine) {
  const size_t pe = static_cast<BYTE>(image[60]) | static_cast<BYTE>(image[61]) << 8;
  image[pe + 4] = static_cast<char>(machine & 0xFF);
  image[pe + 5] = static_cast<char>(machine >> 8);
  return image;
}

// Runs the real application object in a fresh current folder. Dialogs and message boxes take their
// answers from queues, so a test queues the answers first, then gives the command, then collects
// the recorded boxes and reads the file back from the host. Helpers that use ASSERT return void,
// and a fatal failure in them leaves only the helper; callers wrap them in ASSERT_NO_FATAL_FAILURE
// to stop the test too.
class LumquistTest : public qx::test::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    templateImage_ = ReadHostFile(QX_LUMQUIST_TEMPLATE);
    // Tests below patch and cut the template at fixed offsets, so a template of another size has
    // to stop them here.
    ASSERT_EQ(templateImage_.size(), 2048u);
    for (const char* name : {"logo.bmp", "bits1.bmp", "bits4.bmp", "bits8.bmp", "bits24.bmp", "chime.wav"})
      WriteHostFile(Host(name), Fixture(name));
    // The extension is in capitals on purpose: the resource must still be named BEEP. Tests have
    // to ask for "beep.WAV" with this spelling where the host tells case apart.
    WriteHostFile(Host("beep.WAV"), Fixture("beep.wav"));
  }
  // The order matters: the window goes while the application object still lives, then messages
  // left in the queue are run, and only then is the application released. WM_QUIT is taken off the
  // queue without being dispatched, so a quit from closing the frame isn't left for the next test.
  void TearDown() override {
    if (app_ != nullptr && app_->m_pMainWnd != nullptr) app_->m_pMainWnd->DestroyWindow();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      if (message.message != WM_QUIT) DispatchMessageW(&message);
    app_.reset();
    qx::devices::ResetWaveForTest();
    DesktopTest::TearDown();
  }

  std::string Host(const char* name) const { return CurrentFolder() + "/" + name; }
  // The same place as Host, in the UTF-16 form that the program's dialogs, messages and
  // m_strPathName use.
  std::u16string Path(const char* name) const { return qx::WidenUtf8(Host(name)); }

  // Starts the program in a folder without RESOURCE.BIN and answers the
  // start question; whether it started.
  // 0: the answers are queued already.
  bool Start(int answer = IDYES) {
    // RESOURCE.BIN of the current folder opens without the question.
    if (answer != 0 && !std::filesystem::exists(Host("RESOURCE.BIN"))) qx::ui::QueueMessageBoxAnswer(answer);
    // The new object is built before the assignment destroys an old one. Tests that start the
    // program twice therefore reset app_ first, so that two applications never exist together.
    app_ = std::make_unique<CLumquistApp>();
    const bool started = app_->InitInstance();
    // Taken before the result is looked at, so that a start that was refused can still be checked
    // by its messages. It also empties the record: a later Boxes() holds only what came after the
    // start.
    startBoxes_ = Boxes();
    if (!started) return false;
    frame_ = app_->m_pMainWnd->GetSafeHwnd();
    return frame_ != nullptr;
  }
  // Starts, then opens `name` of the current folder as the File Open
  // command of the form does.
  void StartWith(const char* name) {
    // When the test has already written RESOURCE.BIN, this start opens that file without a
    // question, and the steps below close it and open it again through the dialog.
    ASSERT_TRUE(Start());
    Doc()->AskCloseResourceFile();  // the new temporary file is left unsaved
    // Drops whatever the closing asked, so the test that follows sees only its own messages.
    qx::ui::TakeMessageBoxes();
    qx::ui::QueueFileDialogAnswer(Path(name));
    Command(ID_FILE_OPEN, Form());
    ASSERT_EQ(Doc()->m_strPathName, CString(Path(name)));
  }

  CLumquistDoc* Doc() const { return dynamic_cast<CLumquistDoc*>(qx::mfc::ActiveDocument(frame_)); }
  CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app_->m_pMainWnd); }
  CLumquistView* Tree() const { return Frame()->TreeView(); }
  // The form is found through the document, so both Form() and FormWindow() need a running frame
  // with an active document.
  CItemFormView* Form() const { return Doc()->m_pFormView; }
  HWND TreeWindow() const { return Tree()->GetSafeHwnd(); }
  HWND FormWindow() const { return Form()->GetSafeHwnd(); }
  // Runs what is waiting and returns as soon as the queue is empty. Tests call it after ChooseMenu
  // and after destroying a frame, where work may still be queued.
  static void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      if (message.message != WM_QUIT) DispatchMessageW(&message);
  }
  // Sent, not posted: the command has run to its end, dialogs included, when this returns. So its
  // answers must be queued before the call. The window it goes to decides whether the form's or
  // the tree's side sees it first.
  void Command(UINT id, CWnd* to) const { SendMessageW(to->GetSafeHwnd(), WM_COMMAND, id, 0); }

  // The tree's entries under a folder, in order.
  std::vector<std::u16string> Entries(const char16_t* folder) const {
    // A folder that isn't in the tree and a folder without entries both give an empty list.
    std::vector<std::u16string> texts;
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    HTREEITEM parent = qx::ui::TreeItemByPath(TreeWindow(), std::u16string(u"Resources\\") + folder);
    if (parent == nullptr) return texts;
    for (HTREEITEM item = tree.GetChildItem(parent); item != nullptr; item = tree.GetNextSiblingItem(item))
      texts.push_back(std::u16string(tree.GetItemText(item).GetString()));
    return texts;
  }
  // Returns whether the path was found. Tests assert it, since after a failed selection the form
  // and its buttons would still be about the item selected before.
  bool Select(const std::u16string& path) { return qx::ui::SelectTreePath(TreeWindow(), u"Resources\\" + path); }

  // The resources of the working file, as the module reader reads them.
  std::vector<ResourceItem> Resources(const std::u16string& path) const {
    // Reads the bytes from the host's disk instead of asking the document, so what is compared is
    // what really reached the file.
    const std::string image = ReadHostFile(HostOf(path));
    std::vector<ResourceItem> items;
    DWORD error = 0;
    // EXPECT and not ASSERT, because a function that returns a value can't use gtest's fatal
    // checks. After a failure the list goes back as far as it was filled.
    EXPECT_TRUE(qx::resource::ReadModuleResources(reinterpret_cast<const BYTE*>(image.data()), image.size(), items,
                                                  error));
    return items;
  }
  std::vector<ResourceItem> Resources() const { return Resources(std::u16string(Doc()->m_strPathName.GetString())); }
  // The pointer points into `items` and lives no longer than that vector; with a temporary list it
  // may be used only inside the same expression. The language isn't compared, so the first item of
  // this type and name wins.
  const ResourceItem* Find(const std::vector<ResourceItem>& items, ResourceName type, const char16_t* name) const {
    for (const ResourceItem& item : items)
      if (item.type == type && item.name == ResourceName::Text(name)) return &item;
    return nullptr;
  }
  static std::vector<BYTE> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

  // Taking the boxes empties the record, so each call gives the ones since the last call, in the
  // order they were shown. Calling it for its effect alone discards them.
  std::vector<std::u16string> Boxes() const {
    std::vector<std::u16string> texts;
    for (const auto& box : qx::ui::TakeMessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  // Adds through the form's button and its file dialog.
  void Add(int button, const char* name) {
    // The click runs the file dialog before it returns, so the answer has to be waiting already.
    // Any message box the file may cause needs its answer queued by the caller before Add.
    qx::ui::QueueFileDialogAnswer(Path(name));
    ASSERT_TRUE(qx::ui::ClickButton(FormWindow(), button));
  }

  // The host file of a path the program names.
  static std::string HostOf(const std::u16string& path) {
    std::string host;
    EXPECT_TRUE(qx::fs::MapPath(path.c_str(), host));
    return host;
  }
  // The raw bytes, for tests that must show that nothing at all changed, not just that the same
  // resources are listed.
  std::string WorkingFile() const { return ReadHostFile(HostOf(std::u16string(Doc()->m_strPathName.GetString()))); }

  // The empty module that new files are made from. Tests write it out as an existing file and also
  // compare against it byte for byte.
  std::string templateImage_;
  // The texts of the boxes shown during the last Start, kept apart from those of the commands that
  // follow.
  std::vector<std::u16string> startBoxes_;
  std::unique_ptr<CLumquistApp> app_;
  // Stays set after the window is closed, so code that may run after a close asks IsWindow first.
  HWND frame_ = nullptr;
};

// Bitmaps have the numeric type 2 (RT_BITMAP), while sounds have the text type "WAVE". The two
// kinds of type never compare equal.
const ResourceName kBitmap = ResourceName::Id(2);
const ResourceName kWave = ResourceName::Text(u"WAVE");

TEST_F(LumquistTest, WithoutResourceBinYesMakesANewFileThatTheFirstSaveAsksWhereToPut) {
  ASSERT_TRUE(Start(IDYES));
  const std::vector<std::u16string> boxes = startBoxes_;
  ASSERT_EQ(boxes.size(), 1u);
  // rfind with position 0 finds the text only at the very start, so this is a prefix test. The
  // folder's path, which differs from run to run, stands between this part and the next one and is
  // left out.
  EXPECT_EQ(boxes[0].rfind(u"The resource file does not exist: \r\n\r\n", 0), 0u) << qx::NarrowUtf8(boxes[0]);
  EXPECT_NE(boxes[0].find(u"RESOURCE.BIN    \r\n\r\nSelect Yes to create a New file.\r\nSelect No to open an existing "
                          u"file.\r\nSelect Cancel to exit the program.\r\n"),
            std::u16string::npos);
  // Eight characters, the length of "Lumquist".
  EXPECT_EQ(GetWindowTextLengthW(frame_), 8);
  RECT window{};
  GetWindowRect(frame_, &window);
  EXPECT_EQ(window.right - window.left, 650);
  EXPECT_EQ(window.bottom - window.top, 450);

  // A new file in the temporary folder, from the template, the device's
  // module while open too.
  CLumquistDoc* doc = Doc();
  // Copied now because the save below puts the new path into m_strPathName, and the test still has
  // to look for the old file afterwards.
  const std::u16string temporary(doc->m_strPathName.GetString());
  EXPECT_TRUE(doc->m_bNewFile);
  EXPECT_NE(temporary.find(u"WAV"), std::u16string::npos);
  EXPECT_EQ(ReadHostFile(HostOf(temporary)), templateImage_);
  EXPECT_EQ(Entries(u"Bitmaps"), std::vector<std::u16string>{});
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "logo.bmp"));

  // Save asks where; the temporary copy goes.
  qx::ui::QueueFileDialogAnswer(Path("RESOURCE.BIN"));
  Command(ID_FILE_SAVE, Form());
  const std::vector<qx::ui::FileDialogRecord> dialogs = qx::ui::TakeFileDialogs();
  ASSERT_FALSE(dialogs.empty());
  // The record also holds the open dialog that Add answered, so the save dialog is the last one,
  // not the only one.
  EXPECT_TRUE(dialogs.back().save);
  EXPECT_EQ(dialogs.back().initialFile, u"RESOURCE.BIN");
  EXPECT_EQ(doc->m_strPathName, CString(Path("RESOURCE.BIN")));
  EXPECT_FALSE(doc->m_bNewFile);
  // The save moves the work to the chosen place: the document points there, it no longer counts as
  // new, and nothing stays behind under the temporary name.
  EXPECT_FALSE(std::filesystem::exists(HostOf(temporary)));
  EXPECT_NE(Find(Resources(), kBitmap, u"LOGO"), nullptr);

  // Closing the window sets the device's machine again.
  SendMessageW(frame_, WM_CLOSE, 0, 0);
  EXPECT_EQ(MachineOf(ReadHostFile(Host("RESOURCE.BIN"))), 0x1C0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(LumquistTest, NoAndCancelAtTheStart) {
  // No: the open dialog; leaving it asks the first question again (it
  // ended the program), where Cancel ends it and Yes makes a new file.
  qx::ui::QueueFileDialogAnswer(u"");
  // An empty file name stands for a cancelled dialog. The run is: question, No, dialog cancelled,
  // question again, Cancel, and InitInstance returns false.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  qx::ui::QueueMessageBoxAnswer(IDCANCEL);
  // Start(0) queues nothing of its own; another IDYES in the queue would upset the order set up
  // above.
  EXPECT_FALSE(Start(0));
  ASSERT_EQ(startBoxes_.size(), 2u);
  EXPECT_EQ(startBoxes_[1], startBoxes_[0]);
  app_.reset();
  qx::ui::QueueFileDialogAnswer(u"");
  qx::ui::QueueMessageBoxAnswer(IDNO);
  qx::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_TRUE(Start(0));
  EXPECT_TRUE(Doc()->m_bNewFile);
  // Ends this run without the close command, then releases the application so that the next Start
  // begins from nothing.
  app_->m_pMainWnd->DestroyWindow();
  app_.reset();
  EXPECT_FALSE(Start(IDCANCEL));
  app_.reset();
  // No, then a file that is no module, then another try that works.
  WriteHostFile(Host("NOTPE.BIN"), std::string(200, 'x'));
  // Of the 200 bytes 'x' in NOTPE.BIN, bytes 60 to 63 give a header offset of 0x78787878, far past
  // the end, so it can't be read as a module. GOOD.BIN is the plain template.
  WriteHostFile(Host("GOOD.BIN"), templateImage_);
  qx::ui::QueueFileDialogAnswer(Path("NOTPE.BIN"));
  // Answers for boxes and for file dialogs wait in separate queues, so only the order within each
  // kind counts: No to the start question and OK to "try another", with NOTPE.BIN chosen first and
  // GOOD.BIN second.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  qx::ui::QueueMessageBoxAnswer(IDOK);
  qx::ui::QueueFileDialogAnswer(Path("GOOD.BIN"));
  ASSERT_TRUE(Start(0));
  const std::vector<std::u16string> boxes = startBoxes_;
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], u"The file is not a resource file: \r\n\r\n" + Path("NOTPE.BIN") +
                          u"    \r\n\r\nTry to open another file?");
  EXPECT_EQ(Doc()->m_strPathName, CString(Path("GOOD.BIN")));
  EXPECT_FALSE(Doc()->m_bNewFile);
}

TEST_F(LumquistTest, OpeningAndClosingWithoutChangesOnlySetsTheMachineBack) {
  // One file as the device has it, one an older Lumquist left at i386: both
  // are the device's while open and after.
  for (WORD machine : {WORD{0x1C0}, WORD{0x14C}}) {
    SCOPED_TRACE(machine);
    // For 0x1C0 this is the template itself. For 0x14C the file differs from it in the machine
    // field, and the check after opening shows that the field is already set back while the file
    // is open.
    WriteHostFile(Host("RESOURCE.BIN"), WithMachine(templateImage_, machine));
    ASSERT_NO_FATAL_FAILURE(StartWith("RESOURCE.BIN"));
    EXPECT_EQ(ReadHostFile(Host("RESOURCE.BIN")), templateImage_);
    SendMessageW(frame_, WM_CLOSE, 0, 0);
    EXPECT_EQ(ReadHostFile(Host("RESOURCE.BIN")), templateImage_);
    // The next round starts a new application, so this one must be gone first.
    app_.reset();
  }
}

TEST_F(LumquistTest, FilesThatCannotBeOpenedSayWhyAndStayAsTheyWere) {
  std::string pastTheEnd = templateImage_;
  // Bytes 60 and 61 become 0x00 and 0x10, low byte first: 0x1000 is 4096, and the file has only
  // 2048 bytes.
  pastTheEnd[60] = 0x00;
  pastTheEnd[61] = 0x10;  // 4096: past the end
  // 0x1D0 keeps the first 464 bytes of the 2048: the header and its machine field are still there
  // to be read and set, but the module can't be loaded.
  std::string damaged = templateImage_.substr(0, 0x1D0);  // the section table cut
  // A file alignment of 1 GB: each rebuild padded the module to hundreds of megabytes.
  std::string hugeAlignment = templateImage_;
  // The header is at 192, its optional part starts 24 bytes later, the file alignment is at 36 in
  // that part, and 3 picks the highest of its four bytes. 0x40 there makes the value at least
  // 0x40000000, which is 1 GB.
  hugeAlignment[192 + 24 + 36 + 3] = 0x40;
  struct Case {
    const char* what;
    std::string bytes;
    const char16_t* text;
    // Differs from `bytes` only in the damaged case, which goes in with machine 0x14C and has to
    // come out with 0x1C0.
    std::string after;  // the file afterwards
    bool readOnly;
  } cases[] = {
      {"bytes 60-63 past the end", pastTheEnd, u"The file is not a resource file: ", pastTheEnd, false},
      {"shorter than 64 bytes", std::string(40, 'M'), u"The file is not a resource file: ", std::string(40, 'M'), false},
      // Found not to load after its machine was set: set back to ARM.
      {"damaged after the flip", WithMachine(damaged, 0x14C), u"The file is not a resource file: ", damaged, false},
      {"a file alignment of 1 GB", hugeAlignment, u"The file is not a resource file: ", hugeAlignment, false},
      {"read-only", templateImage_, u"You don't have access to the file: ", templateImage_, true},
  };
  ASSERT_TRUE(Start());
  // With the file from the start closed, the document has no path, and the check in the loop can
  // show that a refused file doesn't become the open one.
  Doc()->AskCloseResourceFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Host("BAD.BIN"));
    WriteHostFile(Host("BAD.BIN"), c.bytes);
    // Set after the write, since the mark would get in the way of writing the file itself.
    if (c.readOnly) SetFileAttributesW(Path("BAD.BIN").c_str(), FILE_ATTRIBUTE_READONLY);
    qx::ui::TakeMessageBoxes();
    qx::ui::QueueFileDialogAnswer(Path("BAD.BIN"));
    // Ends the "try another file" question. With OK the program would open the file dialog again
    // and need another answer.
    qx::ui::QueueMessageBoxAnswer(IDCANCEL);
    Command(ID_FILE_OPEN, Form());
    const std::vector<std::u16string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], c.text + std::u16string(u"\r\n\r\n") + Path("BAD.BIN") + u"    \r\n\r\nTry to open another file?");
    EXPECT_EQ(ReadHostFile(Host("BAD.BIN")), c.after);
    EXPECT_TRUE(Doc()->m_strPathName.IsEmpty());
    // Takes the read-only mark off again, so that the file can be removed.
    SetFileAttributesW(Path("BAD.BIN").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // The texts of the loader's and the update's codes.
  EXPECT_EQ(lumquist::Load_error_text(193), CString(u"The file is not a resource file: "));
  EXPECT_EQ(lumquist::Load_error_text(5), CString(u"You don't have access to the file: "));
  EXPECT_EQ(lumquist::Load_error_text(126), CString(u"The file cannot be opened (126): "));
  EXPECT_EQ(lumquist::Update_error_text(19), CString(u"The file is read-only and cannot be edited: "));
  EXPECT_EQ(lumquist::Update_error_text(32), CString(u"The file cannot be opened (32): "));
}

TEST_F(LumquistTest, AddedBitmapsLoseTheirFileHeaderAndSoundsStayWhole) {
  ASSERT_TRUE(Start());
  const std::string logo = Fixture("logo.bmp");
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "logo.bmp"));
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDSOUND, "beep.WAV"));
  for (const char* name : {"bits1.bmp", "bits4.bmp", "bits8.bmp", "bits24.bmp"})
    ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, name));
  EXPECT_TRUE(Boxes().empty());
  const std::vector<ResourceItem> items = Resources();
  const ResourceItem* bitmap = Find(items, kBitmap, u"LOGO");
  ASSERT_NE(bitmap, nullptr);
  // A .bmp file starts with a 14-byte file header that a bitmap resource doesn't have. The
  // resource's data begins with the info header, at offset 14.
  EXPECT_EQ(bitmap->data, Bytes(logo.substr(14)));
  EXPECT_EQ(bitmap->language, 0);
  const ResourceItem* sound = Find(items, kWave, u"BEEP");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->data, Bytes(Fixture("beep.wav")));
  EXPECT_EQ(sound->language, 0);
  // The tree sorts by text, not by number or by order of adding: BITS24 comes before BITS4 because
  // '2' is less than '4'.
  EXPECT_EQ(Entries(u"Bitmaps"), (std::vector<std::u16string>{u"BITS1", u"BITS24", u"BITS4", u"BITS8", u"LOGO"}));
  EXPECT_EQ(Entries(u"Sounds"), std::vector<std::u16string>{u"BEEP"});

  // Adding logo.bmp again asks, then replaces LOGO.
  WriteHostFile(Host("logo.bmp"), Fixture("bits24.bmp"));
  qx::ui::QueueMessageBoxAnswer(IDYES);
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "logo.bmp"));
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"A resource named LOGO already exists.\r\n\r\nReplace it with "
                                                 u"this file?"});
  EXPECT_EQ(Find(Resources(), kBitmap, u"LOGO")->data, Bytes(Fixture("bits24.bmp").substr(14)));
  // Still five: the replaced LOGO took the place of the old one and didn't become a sixth entry.
  EXPECT_EQ(Entries(u"Bitmaps").size(), 5u);
}

TEST_F(LumquistTest, AFileNamedLikeANumberedBitmapAsksAndReplacesTheOneTheClientLoads) {
  WriteHostFile(Host("RESOURCE.BIN"), templateImage_);
  // FALSE keeps the resources the module already has. The test builds its file with the update
  // functions directly, because the form's Add gives text names and language 0.
  HANDLE update = BeginUpdateResourceW(Path("RESOURCE.BIN").c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  const std::vector<BYTE> old = Bytes(Fixture("bits4.bmp").substr(14));
  ASSERT_TRUE(UpdateResourceW(update, RT_BITMAP, MAKEINTRESOURCEW(120), 0x0409, const_cast<BYTE*>(old.data()),
                              static_cast<DWORD>(old.size())));
  // FALSE here means "don't discard": the queued change is written to the file now.
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
  ASSERT_NO_FATAL_FAILURE(StartWith("RESOURCE.BIN"));
  WriteHostFile(Host("120.bmp"), Fixture("bits24.bmp"));
  // No keeps the file as it was.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "120.bmp"));
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"A resource named 120 already exists.\r\n\r\nReplace it with "
                                                 u"this file?"});
  // One resource, with the old bytes: No neither replaced it nor added another beside it.
  ASSERT_EQ(Resources().size(), 1u);
  EXPECT_EQ(Resources()[0].data, old);
  // Yes replaces the numbered bitmap, in its language; no second one is made.
  qx::ui::QueueMessageBoxAnswer(IDYES);
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "120.bmp"));
  const std::vector<ResourceItem> items = Resources();
  ASSERT_EQ(items.size(), 1u);
  // The name has to be the number 120 and not the text "120". A program that asks for the bitmap
  // by number wouldn't find it under the text.
  EXPECT_EQ(items[0].name, ResourceName::Id(120));
  // A replacement keeps the language of what it replaces; a resource added under a free name gets
  // 0.
  EXPECT_EQ(items[0].language, 0x0409);
  EXPECT_EQ(items[0].data, Bytes(Fixture("bits24.bmp").substr(14)));
  EXPECT_EQ(Entries(u"Bitmaps"), std::vector<std::u16string>{u"120"});
  ASSERT_TRUE(Select(u"Bitmaps\\120"));
  EXPECT_EQ(qx::ui::ControlText(FormWindow(), IDC_NAMEVALUE), u"120");
}

TEST_F(LumquistTest, RESOURCEBINOfTheCurrentFolderOpensAtStartAndARelativeNameOpensToo) {
  WriteHostFile(Host("RESOURCE.BIN"), templateImage_);
  ASSERT_TRUE(Start(0));
  EXPECT_TRUE(startBoxes_.empty());
  // Both sides are host paths, so it doesn't matter in which form the document keeps the name.
  EXPECT_EQ(HostOf(Doc()->m_strPathName.GetString()), Host("RESOURCE.BIN"));
  // Closes the file first, so that the open below really has to find it by its relative name.
  Doc()->AskCloseResourceFile();
  // A relative name as typed after the program's name.
  EXPECT_TRUE(Doc()->OnOpenDocument(u"RESOURCE.BIN"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(HostOf(Doc()->m_strPathName.GetString()), Host("RESOURCE.BIN"));
}

TEST_F(LumquistTest, WrestoolGivesBackTheAddedFilesByteForByte) {
  // A check from outside: another tool reads the module. Without the tool the test fails with a
  // hint instead of passing unnoticed.
  ASSERT_EQ(std::system("command -v wrestool >/dev/null 2>&1"), 0)
      << "wrestool is missing: scripts/setup installs it (Debian package icoutils)";
  ASSERT_TRUE(Start());
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "logo.bmp"));
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDSOUND, "beep.WAV"));
  qx::ui::QueueFileDialogAnswer(Path("RESOURCE.BIN"));
  Command(ID_FILE_SAVE, Form());
  SendMessageW(frame_, WM_CLOSE, 0, 0);  // closed: the device's ARM module
  const std::string module = Host("RESOURCE.BIN");
  ASSERT_EQ(MachineOf(ReadHostFile(module)), 0x1C0);
  // Runs wrestool on the saved module and returns the bytes it wrote to `out`. The paths stand in
  // single quotes for the shell, and the command line is printed when the exit code isn't 0.
  auto extract = [&](const std::string& options, const char* out) {
    const std::string command = "wrestool -x " + options + " -o '" + Host(out) + "' '" + module + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadHostFile(Host(out));
  };
  // wrestool rebuilds the bitmap's 14-byte file header.
  EXPECT_EQ(extract("--type=2 --name=LOGO", "LOGO.out"), Fixture("logo.bmp"));
  // --raw writes the data as stored. That equals the whole file, since sounds are kept with their
  // RIFF header.
  EXPECT_EQ(extract("--raw --type=WAVE --name=BEEP", "BEEP.out"), Fixture("beep.wav"));
}

TEST_F(LumquistTest, FilesThatAreNotWhatTheySayAreRefusedWithTheirPath) {
  ASSERT_TRUE(Start());
  const std::string bmp = Fixture("bits24.bmp");
  // Ten bytes short, so the pixels end before the place that the headers announce.
  std::string cut = bmp.substr(0, bmp.size() - 10);
  std::string movedBits = bmp;
  // Byte 10 is the lowest byte of the pixels' offset in the file header; with 0x40 it says 64.
  movedBits[10] = 0x40;  // the pixels said to start elsewhere than after the header
  struct Case {
    const char* name;
    // The two sounds are built with their length given, because they contain zero bytes. A plain
    // conversion of the first would stop after "RIFF" and 0x10, at 5 bytes instead of 20.
    std::string bytes;
    int button;
    const char16_t* text;
  } cases[] = {
      {"avi.wav", std::string("RIFF\x10\0\0\0AVI LIST\0\0\0\0", 20), IDC_ADDSOUND, u"Unrecognized Wave file format: "},
      {"short.wav", std::string("RIFF\x40\0\0\0WAVEfmt ", 16), IDC_ADDSOUND, u"Unrecognized Wave file format: "},
      {"header.bmp", bmp.substr(0, 14), IDC_ADDBITMAP, u"Unrecognized Bitmap file format: "},
      {"tiny.bmp", "BM", IDC_ADDBITMAP, u"Unrecognized Bitmap file format: "},
      {"cut.bmp", cut, IDC_ADDBITMAP, u"Unrecognized Bitmap file format: "},
      {"moved.bmp", movedBits, IDC_ADDBITMAP, u"Unrecognized Bitmap file format: "},
      {"sound.bmp", Fixture("beep.wav"), IDC_ADDBITMAP, u"Unrecognized Bitmap file format: "},
  };
  // Kept for comparison with the file after CHIME went in, to show that the sound really was
  // written.
  const std::string before = WorkingFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(Host(c.name), c.bytes);
    qx::ui::QueueMessageBoxAnswer(IDCANCEL);
    ASSERT_NO_FATAL_FAILURE(Add(c.button, c.name));
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{c.text + std::u16string(u"\r\n\r\n") + Path(c.name) +
                                                   u"    \r\n\r\nTry to open another file?"});
  }
  // OK offers another file: the next one is taken.
  qx::ui::QueueMessageBoxAnswer(IDOK);
  // avi.wav is still in the folder from the loop above. It is refused with one box, OK brings the
  // dialog back, and chime.wav is the second answer.
  qx::ui::QueueFileDialogAnswer(Path("avi.wav"));
  qx::ui::QueueFileDialogAnswer(Path("chime.wav"));
  ASSERT_TRUE(qx::ui::ClickButton(FormWindow(), IDC_ADDSOUND));
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Entries(u"Sounds"), std::vector<std::u16string>{u"CHIME"});
  // Cancelling the file dialog changes nothing.
  const std::string withChime = WorkingFile();
  EXPECT_NE(withChime, before);
  qx::ui::QueueFileDialogAnswer(u"");
  ASSERT_TRUE(qx::ui::ClickButton(FormWindow(), IDC_ADDSOUND));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(WorkingFile(), withChime);
}

TEST_F(LumquistTest, AChangeThatCannotBeWrittenSaysSoAndLeavesTheFile) {
  ASSERT_TRUE(Start());
  // Gives the failing steps something to keep: the removal below needs an item, and its survival
  // is what shows that the file is whole.
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "logo.bmp"));
  const std::u16string working(Doc()->m_strPathName.GetString());
  // The update's new image cannot be written: a folder has its name.
  ASSERT_TRUE(std::filesystem::create_directory(HostOf(working) + ".rsupdate"));
  const std::string before = WorkingFile();
  qx::ui::QueueMessageBoxAnswer(IDCANCEL);
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDSOUND, "beep.WAV"));
  std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Only the beginning is compared, and the path further on. The error code between the brackets
  // isn't fixed by this test.
  EXPECT_EQ(boxes[0].rfind(u"Cannot add the resource to the file(", 0), 0u) << qx::NarrowUtf8(boxes[0]);
  EXPECT_NE(boxes[0].find(u"): \r\n\r\n" + Path("beep.WAV")), std::u16string::npos);
  EXPECT_EQ(Entries(u"Sounds"), std::vector<std::u16string>{});

  ASSERT_TRUE(Select(u"Bitmaps\\LOGO"));
  qx::ui::QueueMessageBoxAnswer(IDYES);
  ASSERT_TRUE(qx::ui::ClickButton(FormWindow(), IDC_REMOVE));
  boxes = Boxes();
  // The first box asks whether to remove, the second says that the removal couldn't be saved.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].rfind(u"The file cannot be saved (", 0), 0u) << qx::NarrowUtf8(boxes[1]);
  EXPECT_NE(boxes[1].find(qx::platform::PathsAsTyped(working)), std::u16string::npos);
  // The tree must go on showing LOGO, because the file still has it.
  EXPECT_EQ(Entries(u"Bitmaps"), std::vector<std::u16string>{u"LOGO"});
  EXPECT_EQ(WorkingFile(), before);

  // Once it can be written again, the next change goes in.
  std::filesystem::remove(HostOf(working) + ".rsupdate");
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDSOUND, "beep.WAV"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_NE(Find(Resources(), kWave, u"BEEP"), nullptr);
  // The removal that failed is really gone: it doesn't come along with the next change that
  // succeeds.
  EXPECT_NE(Find(Resources(), kBitmap, u"LOGO"), nullptr);
}

// On a full disk the message says so in words (it said only "(112)"), and
// the file keeps what it held.
TEST_F(LumquistTest, AFullDiskIsSaidInWordsAndTheFileIsKept) {
  ASSERT_TRUE(Start());
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "logo.bmp"));
  const std::u16string working(Doc()->m_strPathName.GetString());
  const std::string before = WorkingFile();
  // From here no write gets through, until -1 below lifts the limit again.
  qx::fs::SetWriteLimit(0);
  ASSERT_TRUE(Select(u"Bitmaps\\LOGO"));
  qx::ui::QueueMessageBoxAnswer(IDYES);
  ASSERT_TRUE(qx::ui::ClickButton(FormWindow(), IDC_REMOVE));
  qx::ui::QueueMessageBoxAnswer(IDCANCEL);
  // Called without the fatal wrapper, so that a failed click here still lets the next line lift
  // the limit.
  Add(IDC_ADDSOUND, "beep.WAV");
  qx::fs::SetWriteLimit(-1);
  const std::vector<std::u16string> boxes = Boxes();
  // In order: the question before removing, the removal that couldn't be saved, and the sound that
  // couldn't be added.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1], u"The file cannot be saved because the disk is full: " + qx::platform::PathsAsTyped(working));
  EXPECT_EQ(boxes[2].rfind(u"Cannot add the resource to the file because the disk is full: ", 0), 0u)
      << qx::NarrowUtf8(boxes[2]);
  EXPECT_EQ(WorkingFile(), before);
  EXPECT_EQ(Entries(u"Bitmaps"), std::vector<std::u16string>{u"LOGO"});
  EXPECT_EQ(Entries(u"Sounds"), std::vector<std::u16string>{});
}

TEST_F(LumquistTest, RenamingKeepsDataAndLanguageAndRefusesANameInUse) {
  ASSERT_TRUE(Start());
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDSOUND, "beep.WAV"));
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDSOUND, "chime.wav"));
  ASSERT_TRUE(Select(u"Sounds\\BEEP"));

  // An empty name keeps the dialog open; then "chime" is in use.
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_RENAME), [](HWND dialog) {
    EXPECT_EQ(qx::ui::ControlText(dialog, IDC_RENAMETEXT), u"Rename the resource:\r\n\r\nBEEP");
    EXPECT_EQ(qx::ui::ControlText(dialog, IDC_RENAMEEDIT), u"");
    qx::ui::ClickButton(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(qx::ui::FocusedControl(dialog), IDC_RENAMEEDIT);
    qx::ui::SetControlText(dialog, IDC_RENAMEEDIT, u"chime");
    qx::ui::ClickButton(dialog, IDOK);
  });
  ASSERT_TRUE(qx::ui::ClickButton(FormWindow(), IDC_RENAME));
  // "chime" was typed and CHIME is reported: names are turned to capitals before they are
  // compared.
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"A resource with this name already exists: CHIME"});
  std::vector<ResourceItem> items = Resources();
  EXPECT_EQ(Find(items, kWave, u"BEEP")->data, Bytes(Fixture("beep.wav")));
  EXPECT_EQ(Find(items, kWave, u"CHIME")->data, Bytes(Fixture("chime.wav")));

  // Removed CHIME, BEEP becomes chime.
  ASSERT_TRUE(Select(u"Sounds\\CHIME"));
  qx::ui::QueueMessageBoxAnswer(IDYES);
  ASSERT_TRUE(qx::ui::ClickButton(FormWindow(), IDC_REMOVE));
  // Discards the question about removing CHIME, so that the check after the rename sees only what
  // the rename shows.
  Boxes();
  ASSERT_TRUE(Select(u"Sounds\\BEEP"));
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_RENAME), [](HWND dialog) {
    qx::ui::SetControlText(dialog, IDC_RENAMEEDIT, u"chime");
    qx::ui::ClickButton(dialog, IDOK);
  });
  ASSERT_TRUE(qx::ui::ClickButton(FormWindow(), IDC_RENAME));
  EXPECT_TRUE(Boxes().empty());
  items = Resources();
  // One resource is left: the rename took the old name away and didn't just make a copy under the
  // new one.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, ResourceName::Text(u"CHIME"));
  EXPECT_EQ(items[0].data, Bytes(Fixture("beep.wav")));
  EXPECT_EQ(items[0].language, 0);
  EXPECT_EQ(Entries(u"Sounds"), std::vector<std::u16string>{u"CHIME"});
}

TEST_F(LumquistTest, ANumericNameShowsAsItsNumberAndTakesATextWhenRenamed) {
  WriteHostFile(Host("RESOURCE.BIN"), templateImage_);
  HANDLE update = BeginUpdateResourceW(Path("RESOURCE.BIN").c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  std::vector<BYTE> picture = Bytes(Fixture("bits4.bmp").substr(14));
  // A name given as a number and a language other than 0, neither of which the form's Add would
  // make for a new resource.
  ASSERT_TRUE(UpdateResourceW(update, RT_BITMAP, MAKEINTRESOURCEW(7), 0x0409, picture.data(),
                              static_cast<DWORD>(picture.size())));
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
  ASSERT_NO_FATAL_FAILURE(StartWith("RESOURCE.BIN"));
  EXPECT_EQ(Entries(u"Bitmaps"), std::vector<std::u16string>{u"7"});
  ASSERT_TRUE(Select(u"Bitmaps\\7"));
  EXPECT_EQ(qx::ui::ControlText(FormWindow(), IDC_NAMEVALUE), u"7");
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_RENAME), [](HWND dialog) {
    qx::ui::SetControlText(dialog, IDC_RENAMEEDIT, u"seven");
    qx::ui::ClickButton(dialog, IDOK);
  });
  ASSERT_TRUE(qx::ui::ClickButton(FormWindow(), IDC_RENAME));
  const std::vector<ResourceItem> items = Resources();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, ResourceName::Text(u"SEVEN"));
  // The name changes from number to text, while the language and the data are carried over.
  EXPECT_EQ(items[0].language, 0x0409);
  EXPECT_EQ(items[0].data, picture);
  EXPECT_EQ(Entries(u"Bitmaps"), std::vector<std::u16string>{u"SEVEN"});
}

// A rename onto a name or number a resource of the type has is refused
// (a second "120" beside the numbered bitmap the client loads), and the
// tree shows every resource the file holds, even two of one text.
TEST_F(LumquistTest, ARenameOntoANameOrNumberInUseIsRefusedAndTheTreeShowsAllTheFileHolds) {
  const std::vector<BYTE> numbered = Bytes(Fixture("bits4.bmp").substr(14));
  const std::vector<BYTE> logo = Bytes(Fixture("logo.bmp").substr(14));
  // Writes RESOURCE.BIN anew from the template on each call, so nothing of an earlier call is left
  // in it. A name may be a number made with MAKEINTRESOURCEW or a text. Its checks are fatal only
  // inside the lambda, so calls to it are wrapped.
  auto write = [&](std::initializer_list<std::pair<LPCWSTR, const std::vector<BYTE>*>> bitmaps) {
    WriteHostFile(Host("RESOURCE.BIN"), templateImage_);
    HANDLE update = BeginUpdateResourceW(Path("RESOURCE.BIN").c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    for (const auto& [name, data] : bitmaps)
      ASSERT_TRUE(UpdateResourceW(update, RT_BITMAP, name, 0, const_cast<BYTE*>(data->data()),
                                  static_cast<DWORD>(data->size())));
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
  };
  ASSERT_NO_FATAL_FAILURE(write({{MAKEINTRESOURCEW(120), &numbered}, {u"LOGO", &logo}}));
  ASSERT_NO_FATAL_FAILURE(StartWith("RESOURCE.BIN"));
  const std::vector<ResourceItem> before = Resources();
  struct Case {
    const char16_t* typed;
    const char16_t* box;
  } cases[] = {
      {u"120", u"A resource with this name already exists: 120"},
      {u"logo", u"A resource with this name already exists: LOGO"},
  };
  // Goes with cases[i]: LOGO is given the name "120", and 120 is given "logo". This tries both
  // directions, digits against a numbered resource and small letters against a text name.
  const char16_t* from[] = {u"Bitmaps\\LOGO", u"Bitmaps\\120"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(qx::NarrowUtf8(cases[i].typed));
    ASSERT_TRUE(Select(from[i]));
    const char16_t* typed = cases[i].typed;
    qx::ui::OnDialog(qx::ui::ByTemplate(IDD_RENAME), [typed](HWND dialog) {
      qx::ui::SetControlText(dialog, IDC_RENAMEEDIT, typed);
      qx::ui::ClickButton(dialog, IDOK);
    });
    ASSERT_TRUE(qx::ui::ClickButton(FormWindow(), IDC_RENAME));
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{cases[i].box});
    EXPECT_EQ(WorkingFile(), ReadHostFile(Host("RESOURCE.BIN")));
    const std::vector<ResourceItem> after = Resources();
    ASSERT_EQ(after.size(), before.size());
    // Compared by position: a refused rename must leave the order as well as the data.
    for (size_t k = 0; k < after.size(); ++k) EXPECT_EQ(after[k].data, before[k].data);
    EXPECT_EQ(Entries(u"Bitmaps"), (std::vector<std::u16string>{u"120", u"LOGO"}));
  }

  // A file an earlier rename left with a text "120" beside the number.
  Doc()->AskCloseResourceFile();
  ASSERT_NO_FATAL_FAILURE(write({{MAKEINTRESOURCEW(120), &numbered}, {u"120", &logo}}));
  qx::ui::QueueFileDialogAnswer(Path("RESOURCE.BIN"));
  Command(ID_FILE_OPEN, Form());
  EXPECT_EQ(Resources().size(), 2u);
  // One entry is the number and the other the text. They look alike, and both have to be listed.
  EXPECT_EQ(Entries(u"Bitmaps"), (std::vector<std::u16string>{u"120", u"120"}));
}

// The caption names the file a save writes, once it has a place.
// The frame's caption is its fixed title whatever file is open or saved.
TEST_F(LumquistTest, TheCaptionStaysTheFixedTitleThroughSaveAsAndOpen) {
  // Reads the caption from the window each time it is called, so every step below sees the present
  // one.
  auto caption = [&] {
    WCHAR text[512] = {};
    GetWindowTextW(frame_, text, 512);
    return std::u16string(text);
  };
  ASSERT_TRUE(Start(IDYES));
  EXPECT_EQ(caption(), u"Lumquist");
  qx::ui::QueueFileDialogAnswer(Path("MINE.BIN"));
  Command(ID_FILE_SAVE, Form());
  EXPECT_EQ(caption(), u"Lumquist");
  WriteHostFile(Host("OTHER.BIN"), templateImage_);
  qx::ui::QueueFileDialogAnswer(Path("OTHER.BIN"));
  Command(ID_FILE_OPEN, Form());
  EXPECT_EQ(caption(), u"Lumquist");
}

TEST_F(LumquistTest, ABitmapAndASoundOfOneNameBothShowAndGoEachAlone) {
  ASSERT_TRUE(Start());
  // The same name before the extension as beep.WAV, so both resources are called BEEP and differ
  // only in type.
  WriteHostFile(Host("beep.bmp"), Fixture("bits8.bmp"));
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDSOUND, "beep.WAV"));
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "beep.bmp"));
  EXPECT_EQ(Entries(u"Bitmaps"), std::vector<std::u16string>{u"BEEP"});
  EXPECT_EQ(Entries(u"Sounds"), std::vector<std::u16string>{u"BEEP"});

  // Remove answered No keeps it; Yes removes the bitmap alone.
  ASSERT_TRUE(Select(u"Bitmaps\\BEEP"));
  qx::ui::QueueMessageBoxAnswer(IDNO);
  ASSERT_TRUE(qx::ui::ClickButton(FormWindow(), IDC_REMOVE));
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"Are you sure you want to remove the resource: \r\n\r\n\tBEEP"});
  EXPECT_EQ(Resources().size(), 2u);
  qx::ui::QueueMessageBoxAnswer(IDYES);
  // Sent to the tree instead of clicking the form's button: both ways ask the same question and
  // act on the selected item. BEEP under Bitmaps is still selected from above.
  Command(ID_RESOURCE_REMOVE, Tree());  // the Delete key, from the tree
  const std::vector<ResourceItem> items = Resources();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].type, kWave);
  EXPECT_EQ(Entries(u"Bitmaps"), std::vector<std::u16string>{});
  EXPECT_EQ(Entries(u"Sounds"), std::vector<std::u16string>{u"BEEP"});
}

TEST_F(LumquistTest, TheFormShowsWhatTheSelectedItemIs) {
  ASSERT_TRUE(Start());
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "logo.bmp"));
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDSOUND, "beep.WAV"));
  HWND form = FormWindow();
  // Gives the visible controls in the order of `ids`, so the expected lists below have to follow
  // the order of `all`.
  auto visible = [&](std::initializer_list<int> ids) {
    std::vector<int> shown;
    for (int id : ids)
      if (qx::ui::ControlVisible(form, id)) shown.push_back(id);
    return shown;
  };
  // In screen coordinates, so the values mean something only when compared with each other, as the
  // rows are below.
  auto top = [&](int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(form, id), &r);
    return r.top;
  };
  // A named initializer_list keeps its array alive as long as the variable itself, so it can be
  // used again for each selection.
  const std::initializer_list<int> all = {IDC_ADDBITMAP, IDC_ADDSOUND,  IDC_NAMEVALUE,   IDC_TYPEVALUE,
                                          IDC_BYTESVALUE, IDC_HEIGHTVALUE, IDC_WIDTHVALUE, IDC_COLORSVALUE,
                                          IDC_PREVIEW,   IDC_PLAY,      IDC_REMOVE,      IDC_RENAME};

  ASSERT_TRUE(Select(u"Bitmaps\\LOGO"));
  EXPECT_EQ(visible(all), (std::vector<int>{IDC_ADDBITMAP, IDC_ADDSOUND, IDC_NAMEVALUE, IDC_TYPEVALUE, IDC_BYTESVALUE,
                                            IDC_HEIGHTVALUE, IDC_WIDTHVALUE, IDC_PREVIEW, IDC_REMOVE, IDC_RENAME}));
  EXPECT_EQ(qx::ui::ControlText(form, IDC_NAMEVALUE), u"LOGO");
  EXPECT_EQ(qx::ui::ControlText(form, IDC_TYPEVALUE), u"Bitmap");
  // The size without the file header: 40 bytes of info header and 24 rows of 40 * 3 = 120 bytes
  // make 40 + 2880 = 2920.
  EXPECT_EQ(qx::ui::ControlText(form, IDC_BYTESVALUE), u"2920");
  EXPECT_EQ(qx::ui::ControlText(form, IDC_HEIGHTVALUE), u"24");
  EXPECT_EQ(qx::ui::ControlText(form, IDC_WIDTHVALUE), u"40");
  RECT preview{};
  // The preview takes the size of the picture, one pixel to one, without a border inside its
  // client area.
  GetClientRect(GetDlgItem(form, IDC_PREVIEW), &preview);
  EXPECT_EQ(preview.right, 40);
  EXPECT_EQ(preview.bottom, 24);
  EXPECT_EQ(top(IDC_REMOVE), top(IDC_ANCHOR));
  EXPECT_EQ(top(IDC_RENAME), top(IDC_ANCHOR));

  ASSERT_TRUE(Select(u"Sounds\\BEEP"));
  EXPECT_EQ(visible(all), (std::vector<int>{IDC_ADDBITMAP, IDC_ADDSOUND, IDC_NAMEVALUE, IDC_TYPEVALUE, IDC_BYTESVALUE,
                                            IDC_PLAY, IDC_REMOVE, IDC_RENAME}));
  EXPECT_EQ(qx::ui::ControlText(form, IDC_TYPEVALUE), u"WAVE");
  EXPECT_EQ(qx::ui::ControlText(form, IDC_BYTESVALUE), u"444");
  // A sound has no height or width to show, so the buttons move up to the row where a bitmap has
  // its height.
  EXPECT_EQ(top(IDC_REMOVE), top(IDC_HEIGHTLABEL));

  // A folder isn't a resource: only the two add buttons stay, as they need no selection.
  ASSERT_TRUE(Select(u"Sounds"));
  EXPECT_EQ(visible(all), (std::vector<int>{IDC_ADDBITMAP, IDC_ADDSOUND}));
}

TEST_F(LumquistTest, PlayPlaysTheSoundFromTheWorkingFile) {
  qx::devices::ResetWaveForTest();
  // Calls to the sound device are recorded by a model, so the test can look at them and needs no
  // device. TearDown resets it.
  qx::devices::UseWaveModel(true);
  ASSERT_TRUE(Start());
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDSOUND, "beep.WAV"));
  ASSERT_TRUE(Select(u"Sounds\\BEEP"));
  // Empties the record, so that only the two plays below are counted.
  qx::devices::TakeWaveCalls();
  ASSERT_TRUE(qx::ui::ClickButton(FormWindow(), IDC_PLAY));
  Command(ID_RESOURCE_PLAY, Tree());  // Alt+P or Ctrl+Enter, from the tree
  std::vector<std::u16string> played;
  std::string pcm;
  for (const qx::devices::WaveCall& call : qx::devices::TakeWaveCalls()) {
    if (call.kind == qx::devices::WaveCall::kPlaySound) played.push_back(call.sound);
    // Only the first block with data is kept, as both plays send the same sound.
    if (call.kind == qx::devices::WaveCall::kWrite && pcm.empty()) pcm = call.pcm;
  }
  EXPECT_EQ(played, (std::vector<std::u16string>{u"BEEP", u"BEEP"}));
  const std::string wave = Fixture("beep.wav");
  // The samples are the end of the file: with 400 of them, the comparison starts at 444 - 400 =
  // 44, after the headers. If nothing had been written, two empty strings would be equal here, and
  // the size check below catches that.
  EXPECT_EQ(pcm, wave.substr(wave.size() - pcm.size())) << "the file's samples";
  EXPECT_EQ(pcm.size(), 400u);
}

// A file named on the command line opens through the open road, so the
// first New took the start's branch: it asked the start question ("The
// resource file does not exist: ...") and left the open module's update
// behind. Every way out of that file closes it, and the file stays the
// device's module, byte for byte, whatever way it is left.
TEST_F(LumquistTest, AFileNamedOnTheCommandLineIsClosedByEveryWayOut) {
  WriteHostFile(Host("OTHER.BIN"), templateImage_);
  WriteHostFile(Host("NOTPE.BIN"), std::string(200, 'x'));
  struct Case {
    const char* way;
    // Run while the program is up. Form() and frame_ are looked up at that moment, so each round
    // uses its own window.
    std::function<void()> leave;
    std::vector<std::u16string> boxes;  // what the way asks
    bool reopened;  // the named file is open again afterwards
  };
  const Case cases[] = {
      {"File > New from the form", [this] { Command(ID_FILE_NEW, Form()); }, {}, false},
      {"File > New from the menu",
       [this] {
         ASSERT_TRUE(qx::ui::ChooseMenu(frame_, {u"&File", u"&New"}));
         Pump();
       },
       {},
       false},
      {"File > Open of another file",
       [this] {
         qx::ui::QueueFileDialogAnswer(Path("OTHER.BIN"));
         Command(ID_FILE_OPEN, Form());
       },
       {},
       false},
      {"a failed Open, then Cancel",
       [this] {
         qx::ui::QueueFileDialogAnswer(Path("NOTPE.BIN"));
         qx::ui::QueueMessageBoxAnswer(IDCANCEL);
         Command(ID_FILE_OPEN, Form());
       },
       {u"The file is not a resource file: \r\n\r\n" + Path("NOTPE.BIN") + u"    \r\n\r\nTry to open another file?"},
       true},
      {"Exit", [this] { SendMessageW(frame_, WM_CLOSE, 0, 0); }, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    // Each round begins with the plain template, whatever the round before did to the file.
    WriteHostFile(Host("MINE.BIN"), templateImage_);
    // The command line is set only around the start and put back before the result is checked, so
    // that it is restored after a failed start too.
    qx::platform::SetCommandLine(u"Lumquist MINE.BIN");
    const bool started = Start(0);
    qx::platform::SetCommandLine(u"Lumquist");
    ASSERT_TRUE(started);
    EXPECT_TRUE(startBoxes_.empty());
    ASSERT_EQ(HostOf(Doc()->m_strPathName.GetString()), Host("MINE.BIN"));
    c.leave();
    EXPECT_EQ(Boxes(), c.boxes) << "a New after a named file is a New, not the start's question";
    // After Exit there is no window and so no document to ask. The other ways must leave some
    // module open for changes, either MINE.BIN again or the file that took its place.
    if (IsWindow(frame_)) {
      EXPECT_EQ(HostOf(Doc()->m_strPathName.GetString()) == Host("MINE.BIN"), c.reopened);
      EXPECT_NE(Doc()->m_hUpdate, nullptr);
    }
    EXPECT_EQ(ReadHostFile(Host("MINE.BIN")), templateImage_);
    if (IsWindow(frame_)) DestroyWindow(frame_);
    // Runs what the destroyed window left in the queue before the application object goes.
    Pump();
    app_.reset();
  }
}

// The file is the device's module at every moment, open or not: the
// desktop's loader gets a marked copy (it went i386 in place while open,
// so a kill left it so), and changes reach the file whole.
TEST_F(LumquistTest, AnOpenFileStaysTheDevicesModuleWhileItIsEdited) {
  WriteHostFile(Host("RESOURCE.BIN"), templateImage_);
  ASSERT_TRUE(Start(0));
  EXPECT_EQ(ReadHostFile(Host("RESOURCE.BIN")), templateImage_) << "opening changes nothing";
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "logo.bmp"));
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDSOUND, "beep.WAV"));
  // Read while the file is still open: both changes must be on the disk already and not wait for a
  // save or the close.
  const std::string changed = ReadHostFile(Host("RESOURCE.BIN"));
  EXPECT_EQ(MachineOf(changed), 0x1C0);
  EXPECT_NE(Find(Resources(), kBitmap, u"LOGO"), nullptr);
  // The form still previews and the tree still lists from the file.
  ASSERT_TRUE(Select(u"Bitmaps\\LOGO"));
  EXPECT_EQ(qx::ui::ControlText(FormWindow(), IDC_WIDTHVALUE), u"40");
  // No copy is left behind in the temporary folder.
  WCHAR folder[MAX_PATH] = {};
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  // Looks through the whole temporary folder, as the copies made for loading have names that begin
  // with LMQ.
  for (const auto& entry : std::filesystem::directory_iterator(HostOf(folder)))
    EXPECT_NE(entry.path().filename().string().rfind("LMQ", 0), 0u) << entry.path();
  SendMessageW(frame_, WM_CLOSE, 0, 0);
  EXPECT_EQ(ReadHostFile(Host("RESOURCE.BIN")), changed) << "closing changes nothing more";
}

// A 24-bit bitmap of `width` by `height` pixels, as a .bmp file.
std::string Bitmap_file(int width, int height) {
  // Rows are padded to a multiple of 4 bytes. A width of 1 gives (3 + 3) / 4 * 4 = 4, and 672
  // gives 2016 with no padding.
  const int row = (width * 3 + 3) / 4 * 4;
  const uint32_t pixels = static_cast<uint32_t>(row * height);
  std::string file;
  // Appends the lowest `bytes` bytes of the value, lowest first, as the format stores its numbers.
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  file += "BM";
  // The file header: the size of the whole file, a reserved field, and the pixels' offset, 14 + 40
  // = 54. For 672 by 500 the pixels take 2016 * 500 = 1008000 bytes and the file 1008054.
  put(54 + pixels, 4);
  put(0, 4);
  put(54, 4);
  // The info header, 40 bytes: its own size, width, height (positive, so the bottom row comes
  // first), one plane, 24 bits, no compression, the pixel bytes, the resolution and no palette. A
  // wrong size or offset here would have the file refused by the form's Add.
  put(40, 4);
  put(static_cast<uint32_t>(width), 4);
  put(static_cast<uint32_t>(height), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(pixels, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  file += std::string(pixels, '\x40');
  return file;
}

// A bitmap wider and taller than the form's pane is reached with its
// scroll bars (672 pixels were cut at the window's edge with no bar); a
// small one needs none.
TEST_F(LumquistTest, ABitmapLargerThanThePaneIsReachedWithScrollBars) {
  WriteHostFile(Host("wide.bmp"), Bitmap_file(672, 500));
  ASSERT_TRUE(Start());
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "wide.bmp"));
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "logo.bmp"));
  HWND form = FormWindow();
  HWND preview = GetDlgItem(form, IDC_PREVIEW);
  // Whether a control lies wholly in the visible part of the form. MapWindowPoints takes the
  // rectangle as two points and brings it from screen to form coordinates.
  auto inside = [&](HWND control) {
    RECT area{}, at{};
    GetClientRect(form, &area);
    GetWindowRect(control, &at);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&at), 2);
    return at.left >= 0 && at.top >= 0 && at.right <= area.right && at.bottom <= area.bottom;
  };
  ASSERT_TRUE(Select(u"Bitmaps\\WIDE"));
  const LONG style = GetWindowLongW(form, GWL_STYLE);
  ASSERT_TRUE(style & WS_HSCROLL);
  ASSERT_TRUE(style & WS_VSCROLL);
  EXPECT_FALSE(inside(preview));
  // SB_BOTTOM has the value of SB_RIGHT, so on the horizontal bar it means the far right end.
  SendMessageW(form, WM_HSCROLL, SB_BOTTOM, 0);
  SendMessageW(form, WM_VSCROLL, SB_BOTTOM, 0);
  RECT area{}, at{};
  GetClientRect(form, &area);
  GetWindowRect(preview, &at);
  MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&at), 2);
  EXPECT_LE(at.right, area.right);
  // Together with the check before it, the edge has to be within the last 20 pixels of the pane:
  // scrolled far enough to be seen, but not far beyond the picture.
  EXPECT_GT(at.right, area.right - 20) << "the picture's right edge is in view";
  EXPECT_LE(at.bottom, area.bottom);
  EXPECT_GT(at.bottom, area.bottom - 20);
  // Back at the start, the add buttons show where they were.
  SendMessageW(form, WM_HSCROLL, SB_TOP, 0);
  SendMessageW(form, WM_VSCROLL, SB_TOP, 0);
  EXPECT_TRUE(inside(GetDlgItem(form, IDC_ADDBITMAP)));

  // A small bitmap fits: no bar, and the form from its corner.
  SendMessageW(form, WM_HSCROLL, SB_BOTTOM, 0);
  ASSERT_TRUE(Select(u"Bitmaps\\LOGO"));
  EXPECT_FALSE(GetWindowLongW(form, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
  EXPECT_TRUE(inside(preview));
  EXPECT_TRUE(inside(GetDlgItem(form, IDC_ADDBITMAP)));
}

// Every change is written as it is made, so a save showed nothing: the
// status bar now says where the file is.
TEST_F(LumquistTest, SaveSaysWhereTheFileIs) {
  WriteHostFile(Host("RESOURCE.BIN"), templateImage_);
  ASSERT_TRUE(Start(0));
  auto* bar = dynamic_cast<CStatusBar*>(Frame()->GetControlBar(AFX_IDW_STATUS_BAR));
  ASSERT_NE(bar, nullptr);
  Command(ID_FILE_SAVE, Form());
  EXPECT_EQ(std::u16string(bar->GetPaneText(0).GetString()), u"Saved " + Path("RESOURCE.BIN") + u".");
  // A new file says so once it has its place.
  bar->SetPaneText(0, u"");
  Doc()->AskCloseResourceFile();
  Command(ID_FILE_NEW, Form());
  // A new file has no place yet, so Save opens the dialog; the empty answer cancels it, and the
  // pane must stay empty.
  qx::ui::QueueFileDialogAnswer(u"");
  Command(ID_FILE_SAVE, Form());
  EXPECT_EQ(std::u16string(bar->GetPaneText(0).GetString()), u"") << "not saved: the dialog was cancelled";
  qx::ui::QueueFileDialogAnswer(Path("MINE.BIN"));
  Command(ID_FILE_SAVE, Form());
  EXPECT_EQ(std::u16string(bar->GetPaneText(0).GetString()), u"Saved " + Path("MINE.BIN") + u".");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(LumquistTest, TheMenusAndToolbarCarryTheFileCommands) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(qx::mfc::MenuItem(frame_, {u"&File", u"&New"}).found);
  EXPECT_EQ(qx::mfc::MenuItem(frame_, {u"&File", u"&Save"}).text, u"&Save\tCtrl+S");
  EXPECT_TRUE(qx::mfc::MenuItem(frame_, {u"&Help", u"&About Lumquist..."}).found);
  HWND toolbar = Frame()->m_wndToolBar.GetSafeHwnd();
  // A state below 0 would mean that the toolbar has no button for the command.
  for (int command : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE})
    EXPECT_GE(qx::ui::ToolbarButtonState(toolbar, command), 0) << command;
  // New from the tree goes the application's way; the tree is filled again.
  ASSERT_NO_FATAL_FAILURE(Add(IDC_ADDBITMAP, "logo.bmp"));
  // A copy of the path, since New gives the document another file and the first one is still
  // looked at below.
  const CString first = Doc()->m_strPathName;
  // The new file has a change and no place of its own yet, so New asks first. No goes on without a
  // save dialog.
  qx::ui::QueueMessageBoxAnswer(IDNO);  // "Save the current file changes?"
  ASSERT_TRUE(qx::ui::ChooseMenu(frame_, {u"&File", u"&New"}));
  Pump();
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"Save the current file changes?"});
  EXPECT_NE(Doc()->m_strPathName, first);
  EXPECT_TRUE(Doc()->m_bNewFile);
  EXPECT_EQ(Entries(u"Bitmaps"), std::vector<std::u16string>{});
  EXPECT_EQ(MachineOf(ReadHostFile(HostOf(std::u16string(first.GetString())))), 0x1C0)
      << "the unsaved file stays in the temporary folder, closed";
}

}  // namespace
