// Resource and command numbers of Drovel and its language bundle.
#pragma once

namespace drovel {

constexpr unsigned kMainResource = 128;
constexpr unsigned kAboutTemplate = 100;
constexpr unsigned kFindTemplate = 152;
constexpr unsigned kSecurityTemplate = 141;
constexpr unsigned kChoiceTemplate = 147;
constexpr unsigned kStringTemplate = 151;
// Templates of the program's own module.
constexpr unsigned kItemSetupTemplate = 131;
constexpr unsigned kStringListTemplate = 140;
constexpr unsigned kHelpTemplate = 155;
// The tree view cuts this strip into images 13 pixels wide, so a node's image number is a position
// in the strip.
constexpr unsigned kBitmapTree = 150;
constexpr unsigned kLanguageTemplate = 156;
constexpr int kLanguageCombo = 1082;
constexpr int kFindTextField = 1070;

constexpr unsigned kStrCaption = 57344;
constexpr unsigned kStrCatalogueUnreadable = 61451;
constexpr unsigned kStrTooLarge = 61450;
constexpr unsigned kStrNotFound = 61461;
constexpr unsigned kStrScopes = 61470;
constexpr unsigned kStrAccessGranted = 61448;
constexpr unsigned kStrAccessRefused = 61449;
constexpr unsigned kStrDeleteItem = 61452;
constexpr unsigned kStrClearDefault = 61460;
// Texts of the tree's context menu, paired there with kCmdAddValue, kCmdEditValue and
// kCmdDeleteValue.
constexpr unsigned kStrAddValue = 61465;
constexpr unsigned kStrEditValue = 61466;
constexpr unsigned kStrDeleteValues = 61467;
constexpr unsigned kStrCatalogueNotWritten = 61471;

constexpr unsigned kCmdAddValue = 32795;
// Enter in the tree sends this, and so does a double click on a setting outside maker mode.
constexpr unsigned kCmdEditValue = 32796;
constexpr unsigned kCmdDeleteValue = 32797;
constexpr unsigned kCmdToggleTreePaths = 32808;
constexpr unsigned kCmdShowScopes = 32781;
constexpr unsigned kCmdFindNext = 32807;
constexpr unsigned kCmdSaveCsv = 32812;
constexpr unsigned kCmdEnableAccess = 32778;
constexpr unsigned kCmdAddItem = 32775;
constexpr unsigned kCmdEditItem = 32776;
constexpr unsigned kCmdDeleteItem = 32779;
constexpr unsigned kCmdDefaultValue = 32780;

// The maker's item commands, in the order the menus show them.
struct MakerCommand {
  unsigned id;
  const char16_t* text;
};
// The context menu appends these in array order, and only in maker mode; the ampersand marks the
// access key.
constexpr MakerCommand kMakerItemCommands[] = {
    {kCmdAddItem, u"&Add Option"},
    {kCmdEditItem, u"&Edit Option"},
    {kCmdDeleteItem, u"&Delete Option"},
    {kCmdDefaultValue, u"D&efault Value"},
};

// Update hints of the views.
constexpr long kHintSelection = 0;
// The tree view drops its nodes and builds them anew. Send it after items or records are freed,
// because nodes hold bare pointers to them.
constexpr long kHintRebuild = 1;
// Refreshes just the node of the document's current item; with no current item it acts like
// kHintSelection.
constexpr long kHintItem = 2;

}  // namespace drovel
