/*
 * Runs the program from start to end inside InitInstance: it parses the switches, loads a language
 * bundle, settles the configuration folder, reads the host list, the terminal types and the
 * per-host configurations, and lends the lists to one modal dialog that edits them in place. OK
 * leads to SaveFiles, an unattended ending to KeepRecoveryCopy, and the exit code comes from
 * m_nResult. Flags set while reading remember which files were not read whole, and
 * MayReplaceProfileFile asks about those before a save goes over them. The reading order matters,
 * since hosts and configurations are paired only by position.
 */
#include "desktop/hostprofiles/yarrowby_app.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "desktop/common/files.h"
#include "desktop/common/language_dlg.h"
#include "desktop/hostprofiles/pages.h"
#include "desktop/hostprofiles/yarrowby_dlg.h"
#include "desktop/hostprofiles/yarrowby_strings.h"
#include "platform/display/display.h"
#include "platform/fs/fs.h"
#include "shared/script/scripts_file.h"
#include "shared/text/text.h"

using namespace yarrowby;

namespace {

constexpr WCHAR kEnglishBundle[] = u"ResourceENU_7_3.dll";
constexpr DWORD kFolderMax = 1000;

std::string Ansi(const CString& text) { return qx::Narrow(text.GetString(), CP_ACP); }

// The older host file, s24cfg.dat, beside the profile file.
std::string Older_file(const std::string& profileFile) {
  // "D:\cfg\profiles.dat" gives "D:\cfg\s24cfg.dat"; a bare name gives a bare name, which the
  // current directory then places.
  const size_t cut = profileFile.rfind('\\');
  return cut == std::string::npos ? "s24cfg.dat" : profileFile.substr(0, cut + 1) + "s24cfg.dat";
}

// The message of a file that could not be written.
void Tell_not_written(const std::u16string& name) {
  CString caption, text;
  caption.LoadString(kStrNoTermTypesCaption);
  text.FormatMessage(kStrFileNotWritten, name.c_str());
  ::MessageBoxW(nullptr, text.GetString(), caption.GetString(), MB_OK | MB_ICONERROR);
}

// The folder of the program's file, ending in a backslash.
std::u16string Program_folder() {
  WCHAR path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A path that does not fit makes the call return MAX_PATH, so only a smaller length is a whole
  // path; otherwise the folder comes back empty.
  std::u16string folder(path, length < MAX_PATH ? length : 0);
  const size_t slash = folder.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

}  // namespace

// A switch found in the table returns at once, so the base class sees only what is left over,
// including the file name that InitInstance later reads from m_strFileName.
void CYarrowbyCmdLineInfo::ParseParam(const WCHAR* param, BOOL flag, BOOL last) {
  if (flag) {
    const CString name(param);
    struct Switch {
      const WCHAR* name;
      BOOL* member;
      BOOL value;
    };
    const Switch switches[] = {{u"cfg", &m_bShowCfgPage, TRUE},        {u"Lang", &m_bShowLanguagePage, TRUE},
                               {u"LangLocal", &m_bShowLanguagePage, TRUE}, {u"nomodem", &m_bShowModemPage, FALSE},
                               {u"nosaveold", &m_bSaveOldFormat, FALSE},  {u"Localize", &m_bLocalize, TRUE}};
    for (const Switch& entry : switches) {
      if (name.CompareNoCase(entry.name) != 0) continue;
      *entry.member = entry.value;
      // Lang and LangLocal show the same page and differ only here: Lang sets m_bAllCodePages,
      // LangLocal clears it, and the later of the two on the command line wins.
      if (entry.member == &m_bShowLanguagePage) m_bAllCodePages = name.CompareNoCase(u"Lang") == 0;
      return;
    }
    // "S:abc" stores "abc" as the platform. Unlike the table's switches it still goes on to the
    // base class.
    if (name.GetLength() >= 2 && name.Left(2).CompareNoCase(u"S:") == 0) m_strPlatform = name.Mid(2);
  }
  CCommandLineInfo::ParseParam(param, flag, last);
}

const WCHAR* Language_library_name(LANGID language) {
  // The low ten bits of a LANGID are the primary language, so 0x0407 and 0x0C07 both give 7 and
  // share the German bundle. Only Chinese also looks at the sublanguage bits: 0x0804 leaves 0x0800
  // and takes CHS, 0x0404 leaves 0x0400 and takes CHT.
  switch (language & 0x3FF) {
    case 4: return (language & 0xFC00) == 0x0800 ? u"ResourceCHS_7_3.dll" : u"ResourceCHT_7_3.dll";
    case 6: return u"ResourceDAN_7_3.dll";
    case 7: return u"ResourceDEU_7_3.dll";
    case 10: return u"ResourceESP_7_3.dll";
    case 11: return u"ResourceFIN_7_3.dll";
    case 12: return u"ResourceFRA_7_3.dll";
    case 16: return u"ResourceITA_7_3.dll";
    case 17: return u"ResourceJPN_7_3.dll";
    case 18: return u"ResourceKOR_7_3.dll";
    case 19: return u"ResourceNLD_7_3.dll";
    case 20: return u"ResourceNOR_7_3.dll";
    case 22: return u"ResourcePTB_7_3.dll";
    case 25: return u"ResourceRUS_7_3.dll";
    case 29: return u"ResourceSVE_7_3.dll";
    case 30: return u"ResourceTHA_7_3.dll";
    default: return kEnglishBundle;
  }
}

BOOL LoadLanguageResourceDll(LANGID language) {
  HMODULE bundle = LoadLibraryW(Language_library_name(language));
  // The English bundle is the second try for a bundle that is named but cannot be loaded. When
  // both fail the resource handle is left as it was.
  if (!bundle) bundle = LoadLibraryW(kEnglishBundle);
  if (!bundle) return FALSE;
  AfxSetResourceHandle(bundle);
  if (CYarrowbyApp* app = Yarrowby_app()) app->m_hResources = bundle;
  return TRUE;
}

// Null when there is no application object or it is of another class, which is why callers test
// the result.
CYarrowbyApp* Yarrowby_app() { return dynamic_cast<CYarrowbyApp*>(AfxGetApp()); }

CYarrowbyApp::~CYarrowbyApp() { Free_term_types(&m_termTypes); }

// InitInstance returns FALSE on each of its paths, so the framework comes straight here and the
// process ends with m_nResult.
int CYarrowbyApp::ExitInstance() {
  CWinApp::ExitInstance();
  return m_nResult;
}

BOOL CYarrowbyApp::InitInstance() {
  // 1.
  InitCommonControls();
  ParseCommandLine(m_cmdInfo);
  // 2, 3.
  const LANGID language = m_cmdInfo.m_bLocalize ? LANGID(CLanguageDlg().DoModal()) : GetUserDefaultUILanguage();
  if (!LoadLanguageResourceDll(language)) {
    CString text;
    // The text is spelled out here because no bundle is loaded to take a string from.
    text.Format(u"Failed to load resource DLL for language ID 0x%04X: %s", unsigned(language),
                Language_library_name(language));
    ::MessageBoxW(nullptr, text.GetString(), u"Error", MB_OK | MB_TOPMOST);
    m_nResult = 1;
    return FALSE;
  }
  // 4 to 6.
  if (m_cmdInfo.m_strFileName.IsEmpty()) m_cmdInfo.m_strFileName = u"profiles.dat";
  WCHAR folder[kFolderMax + 2] = {};
  const DWORD length = GetCurrentDirectoryW(kFolderMax, folder);
  // A folder too long for the buffer makes the call return the size it needs, which is above
  // kFolderMax, and counts as empty.
  m_startupFolder.assign(folder, length <= kFolderMax ? length : 0);
  // A root such as "C:\" already ends in a backslash; other folders get one, so that file names
  // can be appended directly.
  if (m_startupFolder.empty() || m_startupFolder.back() != u'\\') m_startupFolder += u'\\';
  const std::u16string profileName(m_cmdInfo.m_strFileName.GetString());
  const size_t slash = profileName.rfind(u'\\');
  if (slash != std::u16string::npos) {
    // hostcfgs.bin is opened by its bare name, so moving the current directory here decides which
    // one is read.
    m_configFolder = profileName.substr(0, slash + 1);
    SetCurrentDirectoryW(m_configFolder.c_str());
  } else {
    m_configFolder = m_startupFolder;
  }
  // Set before the dialog exists, because the dialog consults Page_options() when it builds its
  // sheet.
  Set_page_options({m_cmdInfo.m_bShowCfgPage != FALSE, m_cmdInfo.m_bShowLanguagePage != FALSE,
                    m_cmdInfo.m_bAllCodePages != FALSE, m_cmdInfo.m_bShowModemPage != FALSE,
                    m_cmdInfo.m_strPlatform.GetString()});

  // 7 to 11.
  HostNode* hosts = nullptr;
  BlockList blobs = {};
  // The dialog gets the addresses of both lists, so it sees what is read into them below, and its
  // edits are already in them when DoModal returns.
  CYarrowbyDlg dialog(&hosts, &blobs);
  m_pMainWnd = &dialog;
  m_profileFile = Ansi(m_cmdInfo.m_strFileName);
  if (m_profileFile.size() > 999) m_profileFile.resize(999);
  const std::string& profileFile = m_profileFile;
  bool newerRecords = false;
  // What a save cut short left beside the files is never one of them.
  for (const std::string& left :
       {profileFile + ".new", Older_file(profileFile) + ".new", std::string("hostcfgs.bin.new")})
    DeleteFileW(qx::Widen(left.c_str(), CP_ACP).c_str());
  std::string unread;
  bool foreign = false;
  const int read = Read_host_list(profileFile.c_str(), &hosts, &unread, &foreign);
  Tell_recovery_copy(Full_path(qx::Widen(profileFile.c_str(), CP_ACP)), nullptr);
  // A reason text is the sign of a partial read. The flag stays until the person agrees to the
  // file being replaced.
  m_profileNotReadWhole = !unread.empty();
  m_hostCfgsNotReadWhole = false;
  if (m_profileNotReadWhole) {
    const std::u16string name = qx::Widen(profileFile.c_str(), CP_ACP), why = qx::Widen(unread.c_str(), CP_ACP);
    const std::u16string told =
        foreign ? name + u" is not a host profile file that Yarrowby reads: " + why + u"\n\n" + Unread_file_kept(name)
                : Unread_file_notice(name, why);
    ::MessageBoxW(nullptr, told.c_str(), u"Yarrowby", MB_OK | MB_ICONWARNING);
  }
  // The older file is consulted only when the profile file gave no host. The list is exchanged
  // only if that older file yields at least one record; otherwise it stays as the first read left
  // it.
  if (read < 1) {
    const std::string older = Older_file(profileFile);
    S24cfgRecord* records = nullptr;
    if (Read_s24cfg_file(older.c_str(), &records) >= 1) {
      Free_host_list(&hosts);
      hosts = ConvertS24CfgList(records);
      // One record above version 14 is enough: 14 passes silently, 15 brings the warning before
      // the dialog.
      for (const S24cfgRecord* record = records; record; record = record->next)
        if (record->fileVersion > 14) newerRecords = true;
    }
    Free_s24cfg_records(&records);
  }
  // Taken from the folder the program was started in, by full path, since the current directory
  // may be the configuration folder by now.
  const std::u16string typeList = m_startupFolder + u"termtype.dat";
  m_termTypes = ReadTermTypeFile(qx::Narrow(typeList.c_str(), CP_ACP).c_str(), false);
  ReadHostCfgsFile("hostcfgs.bin", &blobs);
  // A short record ends the reading: the configurations after it would be
  // lost by the save.
  {
    // Each configuration occupies its length plus two bytes: blocks of 100 and 0 bytes account for
    // 102 + 2 = 104. If the file has 110 bytes, reading stopped at 104. The sum must be taken
    // before the trim below, which removes blocks and would make a whole file look short.
    DWORD consumed = 0;
    for (const BlockNode* node = blobs.head; node; node = node->next) consumed += 2 + node->length;
    // Stays -1 when the file cannot be opened or measured, and the comparison is then skipped.
    long size = -1;
    if (FILE* file = qx::fs::OpenFile("hostcfgs.bin", "rb")) {
      if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
      std::fclose(file);
    }
    if (size >= 0 && DWORD(size) != consumed) {
      m_hostCfgsNotReadWhole = true;
      const std::string at = std::to_string(consumed), whole = std::to_string(size);
      const std::u16string why = u"Reading stopped at byte " + std::u16string(at.begin(), at.end()) + u" of " +
                                 std::u16string(whole.begin(), whole.end()) +
                                 u", where a host's configuration is cut short; the configurations before it were "
                                 u"kept.";
      ::MessageBoxW(nullptr, Unread_file_notice(Full_path(u"hostcfgs.bin"), why).c_str(), u"Yarrowby",
                    MB_OK | MB_ICONWARNING);
    }
  }
  // The client takes a host's configuration by its place: those past the
  // last host belong to none, and a host added now would take the first of
  // them as its own. They go; the save keeps the old file as .bak when one
  // of them held settings.
  m_hostCfgsDropped = Trim_host_cfg_blobs(&blobs, Host_count(hosts)) > 0;
  // Must be set before DoModal, as OnInitDialog passes the list on to the pages.
  dialog.m_termTypes = m_termTypes;

  // Without terminal types the dialog is not shown and nothing is saved.
  if (!m_termTypes) {
    // 12.
    CString text, caption;
    text.LoadString(kStrNoTermTypes);
    caption.LoadString(kStrNoTermTypesCaption);
    text += (u"\n\nIt was looked for as " + typeList + u" (the folder Yarrowby was started in). The list ships "
             u"beside the program, as " + Program_folder() + u"termtype.dat: copy it into this folder.")
                .c_str();
    ::MessageBoxW(nullptr, text.GetString(), caption.GetString(), MB_OK | MB_ICONERROR);
    m_nResult = 1;
  } else {
    if (newerRecords) {
      // 13.
      CString text, caption;
      text.LoadString(kStrNewerFile);
      caption.LoadString(kStrNewerFileCaption);
      ::MessageBoxW(nullptr, text.GetString(), caption.GetString(), MB_OK | MB_ICONWARNING);
    }
    // 14.
    if (dialog.DoModal() == IDOK) {
      // hostcfgs.bin is written by its bare name, so the configuration folder is made current
      // again, whatever the directory became during the dialog.
      SetCurrentDirectoryW(m_configFolder.c_str());
      SaveFiles(hosts, &blobs);
    } else if (qx::display::EndingUnattended()) {
      SetCurrentDirectoryW(m_configFolder.c_str());
      KeepRecoveryCopy(hosts);
    }
  }
  // 15.
  m_pMainWnd = nullptr;
  // The dialog object still holds pointers to these lists, so it must not be used from here on.
  Free_block_list(&blobs);
  Free_term_types(&m_termTypes);
  Free_host_list(&hosts);
  return FALSE;
}

// Ended with nobody to answer: the profiles as the person left them go
// beside the file, which stays as it was; none when nothing changed.
void CYarrowbyApp::KeepRecoveryCopy(yarrowby::HostNode* hosts) {
  const std::u16string profiles = Full_path(qx::Widen(m_profileFile.c_str(), CP_ACP));
  const std::u16string recovered = Recovery_path(profiles);
  // Made beside it first: a copy an earlier ending kept stays unless there
  // is something new to keep.
  const std::u16string made = recovered + u".new";
  // Zero is success for Write_host_list. The new copy goes to a ".new" name so that an earlier
  // recovery copy is not touched yet.
  bool kept = Write_host_list(qx::Narrow(made.c_str(), CP_ACP).c_str(), hosts) == 0;
  std::string before, after;
  // No file yet holds no hosts.
  const bool known = Read_file_bytes(profiles.c_str(), before, 1 << 24) ||
                     GetFileAttributesW(profiles.c_str()) == INVALID_FILE_ATTRIBUTES;
  // Equal bytes mean there is nothing to recover. A profile file that exists but cannot be read,
  // or not within the limit of 1 << 24 bytes, is not known, and the copy is then kept without
  // comparing.
  if (kept && known && Read_file_bytes(made.c_str(), after, 1 << 24) && before == after) {
    DeleteFileW(made.c_str());
    return;
  }
  if (kept) kept = MoveFileExW(made.c_str(), recovered.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!kept) DeleteFileW(made.c_str());
  // Reached on failure as well, with kept false, so that the outcome is noted either way.
  Note_recovery_copy(recovered, kept);
}

// Asked twice in one save: by the dialog's OK with its window as owner, then by SaveFiles without
// one. A Yes clears both flags, so the second call returns true without another question.
bool CYarrowbyApp::MayReplaceProfileFile(HWND owner) {
  if (!m_profileNotReadWhole && !m_hostCfgsNotReadWhole) return true;
  SetCurrentDirectoryW(m_configFolder.c_str());
  const std::u16string profiles = Full_path(qx::Widen(m_profileFile.c_str(), CP_ACP)), blobs = Full_path(u"hostcfgs.bin");
  // One question covers the whole save. The profile file is its subject when both were read in
  // part; the other files about to be written go into `beside`. With only hostcfgs.bin unread,
  // `beside` holds the profile file and, if it is saved too, the older one.
  const std::u16string unread = m_profileNotReadWhole ? profiles : blobs;
  std::vector<std::u16string> beside;
  if (unread != profiles) beside.push_back(profiles);
  if (m_cmdInfo.m_bSaveOldFormat) beside.push_back(Full_path(qx::Widen(Older_file(m_profileFile).c_str(), CP_ACP)));
  if (unread != blobs) beside.push_back(blobs);
  if (!May_replace_unread_file(unread, owner, beside)) return false;
  m_profileNotReadWhole = m_hostCfgsNotReadWhole = false;
  return true;
}

// A failure does not stop the files after it: each is tried, and any that fails leaves 2 as the
// exit code.
void CYarrowbyApp::SaveFiles(HostNode* hosts, const BlockList* blobs) {
  const std::string& profileFile = m_profileFile;
  // The dialog's OK asked; without its Yes nothing is written.
  if (!MayReplaceProfileFile(nullptr)) {
    m_nResult = 2;
    return;
  }
  if (Write_host_list(profileFile.c_str(), hosts) != 0) {
    Tell_not_written(qx::Widen(profileFile.c_str(), CP_ACP));
    m_nResult = 2;
  }
  if (m_cmdInfo.m_bSaveOldFormat) {
    const std::string older = Older_file(profileFile);
    S24cfgRecord* records = ConvertToS24CfgList(hosts);
    // A null result is an error only when there are hosts; an empty list converts to no records.
    if ((hosts && !records) || WriteS24CfgFile(older.c_str(), records) != 0) {
      Tell_not_written(qx::Widen(older.c_str(), CP_ACP));
      m_nResult = 2;
    }
    Free_s24cfg_records(&records);
  }
  const std::u16string blobsFile = Full_path(u"hostcfgs.bin");
  // The backup comes first and replaces an earlier .bak. If it fails, hostcfgs.bin is not written
  // at all, so the dropped settings are still in it.
  if (m_hostCfgsDropped && !CopyFileW(blobsFile.c_str(), (blobsFile + u".bak").c_str(), FALSE)) {
    Tell_not_written(u"hostcfgs.bin");
    m_nResult = 2;
  } else if (WriteHostCfgsFile("hostcfgs.bin", blobs) != Block_count(blobs)) {
    Tell_not_written(u"hostcfgs.bin");
    m_nResult = 2;
  }
}
