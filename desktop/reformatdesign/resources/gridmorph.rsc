// Gridmorph's collection, import and comment dialogs and their strings.
// The program links this script with its own; the tests link it alone.

include "desktop/reformatdesign/gridmorph_ids.h"

language 0x0409

strings {
  198 "Do you want to delete the screen information you already have loaded?\n\nSelect New if you want to delete the already-loaded screen information and use the new screen information.\n\nSelect Merge if you want to merge the new screen information into an existing collection or into a new collection."
  199 "\"New Collection\""
  216 "\"Use Default Collections\""
}

dialog IDD_ADD_COLLECTION {
  position 0 0 230 64
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Add Collection"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&New collection name:" 7 7 160 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_COLLECTION_NAME "Edit" "" 7 18 160 13
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_TOP_LEVEL "Button" "&Top-level collection" 7 38 120 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1 "Button" "OK" 174 7 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 174 24 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_ADD_COLLECTION "Button" "&Help" 174 41 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_SELECT_COLLECTION {
  position 0 0 220 180
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Select Screen Collection"
  font 8 "Tahoma"
  control IDC_COLLECTION_TREE "SysTreeView32" "" 7 7 150 166
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control 1 "Button" "OK" 163 7 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 163 24 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_IMPORT_CONFIRM {
  position 0 0 250 112
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Gridmorph"
  font 8 "Tahoma"
  control IDC_IMPORT_TEXT "Static" "" 7 7 236 76 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_IMPORT_MERGE "Button" "&Merge" 28 91 58 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDC_IMPORT_NEW "Button" "&New" 96 91 58 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control 2 "Button" "&Cancel" 164 91 58 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_SCREEN_COMMENTS {
  position 0 0 260 150
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Screen Comments"
  font 8 "Tahoma"
  control IDC_SCREEN_COMMENT "Edit" "" 7 7 246 116
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN
  control 1 "Button" "OK" 146 129 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 203 129 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_RENAME_SCREEN {
  position 0 0 230 62
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Rename Screen"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Screen name:" 7 7 160 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_RENAME_SCREEN_NAME "Edit" "" 7 18 160 13
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1 "Button" "OK" 174 7 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 174 24 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_RENAME_SCREEN_HELP "Button" "&Help" 174 41 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

// The file dialogs of the master file, template and capture commands.
strings {
  260 "Master File (*.qxrmf)|*.qxrmf|All Files (*.*)|*.*||"
  261 "Template File (*.qxrt)|*.qxrt|All Files (*.*)|*.*||"
  262 "Screen Capture File (*.qxtsc)|*.qxtsc|All Files (*.*)|*.*||"
  263 "Import Master File"
  264 "Export Master File"
  265 "Export Collection to Master File"
  266 "Load Template File"
  267 "Save Template File"
  268 "Import Screen Capture"
  269 "Export Screen Capture"
  270 "Screen Capture Files (*.qxtsc)|*.qxtsc|All Files (*.*)|*.*||"
}

// The program: the frame's menu, accelerators and toolbar (128), the
// About box (100), the tree's context menu (230) and the prompts.

strings {
  128 "Gridmorph\n\nGridmorph\nScreen Capture Files (*.qxtsc)\n.qxtsc\nGridmorph.Document\nGridmorph Screen Capture"
  193 "Screen - %s"
  194 "Do you want to delete the screen collection \"%s\"?\n\nEverything in this collection will be moved to another collection."
  207 "* "
  32771 "Not used\nNot used"
  32772 "Not used\nNot used"
  32773 "Not used\nNot used"
  32774 "Add a text string to the modified screen\nCopy Text"
  32775 "Make the selected action the first one\nFirst Action"
  32776 "Make the selected action the last one\nLast Action"
  32777 "Delete the selected action\nDelete Action"
  32778 "Edit the selected text\nEdit Text"
  32779 "Show the next screen\nNext Screen"
  32780 "Show the previous screen\nPrevious Screen"
  32781 "Delete the selected screens\nDelete Screens"
  32782 "Import the screens of a screen capture file\nImport Screen Capture"
  32783 "Delete the selected verification item\nDelete Item"
  32784 "Make the selected verification item the first one\nFirst Item"
  32785 "Make the selected verification item the last one\nLast Item"
  32786 "Not used\nNot used"
  32787 "Not used\nNot used"
  32788 "Show the first screen\nFirst Screen"
  32789 "Show the last screen\nLast Screen"
  32790 "Make a copy of the current screen\nDuplicate Screen"
  32791 "Add a host profile verification to the screen\nVerify Host Profile"
  32792 "Change the size of the modified screen\nScreen Size"
  32793 "Move the current screen one place earlier\nMake Previous Screen"
  32794 "Move the current screen one place later\nMake Next Screen"
  32795 "Make the current screen the first one\nMake First Screen"
  32796 "Make the current screen the last one\nMake Last Screen"
  32797 "Move the selected action one place earlier\nPrevious Action"
  32798 "Move the selected action one place later\nNext Action"
  32799 "Move the selected verification item one place earlier\nPrevious Item"
  32800 "Move the selected verification item one place later\nNext Item"
  32801 "Add text to be spoken when the screen appears\nText-to-Speech"
  32802 "Edit the selected text-to-speech text\nEdit Text-to-Speech"
  32803 "Not used\nNot used"
  32804 "Add speech recognition to the screen\nSpeech-to-Text"
  32805 "Edit the selected speech-to-text action\nEdit Speech-to-Text"
  32806 "Add a script to run when the screen appears\nAdd Script"
  32807 "Edit the selected script action\nEdit Script"
  32808 "Make the selected support action the first one\nFirst Action"
  32809 "Make the selected support action the last one\nLast Action"
  32810 "Move the selected support action one place earlier\nPrevious Action"
  32811 "Move the selected support action one place later\nNext Action"
  32812 "Delete the selected support action\nDelete Action"
  32813 "Import the screens of a master file\nImport Master File"
  32814 "Export all screens to a master file\nExport Master File"
  32815 "Select the next item\nSelect Next Item"
  32816 "Select the previous item\nSelect Previous Item"
  32817 "Delete the selected item\nDelete Selected Item"
  32818 "Not used\nNot used"
  32819 "Edit the initial value of the selected field\nEdit Initial Field Value"
  32820 "Edit the selected host profile verification\nEdit Verify Host Profile"
  32821 "Edit the attributes of the selected copy\nEdit Copy Attributes"
  32822 "Show or hide the character grid\nShow Grid"
  32823 "Change the font size of the modified screen\nFont Size"
  32824 "Edit the selected text-to-speech copy\nEdit Text-to-Speech Copy"
  32825 "Not used\nNot used"
  32826 "Not used\nNot used"
  32827 "Edit the selected text-different verification\nEdit Verify Text Different"
  32828 "Load a template into the current screen\nLoad Template"
  32829 "Save the current screen as a template\nSave Template"
  32830 "Shows or hides the thumbnail view of each screen.\nView Tree Thumbnails"
  32831 "Shows or hides the tree-navigation view of all reformatter screens.\nView Tree"
  32832 "Shows or hides the tree buttons for expanding or collapsing a screen collection.\nView Tree Expansion Buttons"
  32833 "Show large thumbnail images of the screens.\nView Large Thumbnails"
  32834 "Show small thumbnail images of the screens.\nView Small Thumbnails"
  32835 "Give the current screen a new name\nRename Screen"
  32836 "Add a new collection to the tree.\nAdd Collection"
  32837 "Rename an existing collection.\nRename Collection"
  32838 "Delete a collection.\nDelete Collection"
  32839 "Move the current screen into another collection\nMove Screen"
  32840 "Export the current collection to a master file\nExport Collection"
  32841 "Export the current screen to a screen capture file\nExport Screen Capture"
  32842 "Edit the comments of the current screen\nScreen Comments"
  32843 "Change the background colour of the modified screen\nBackground Color"
  32844 "Add a persistent variable verification to the screen\nVerify Persistent Variable"
  32845 "Edit the selected persistent variable verification\nEdit Verify Persistent Variable"
  32846 "Not used\nNot used"
  32847 "Edit the selected no-change verification\nEdit Verify No Change"
  32848 "Edit the selected text-matches verification\nEdit Verify Text Matches"
  32849 "Add a verification that no server updates arrive\nVerify No Server Updates"
  32850 "Add text to be spoken when the screen is left\nClosing Text-to-Speech"
  32851 "Edit the selected closing text-to-speech text\nEdit Closing Text-to-Speech"
  32852 "Add a script to run when the screen is left\nClosing Script"
  32853 "Edit the selected closing script\nEdit Closing Script"
  32854 "Move the selected closing action one place earlier\nPrevious Closing Action"
  32855 "Move the selected closing action one place later\nNext Closing Action"
  32856 "Make the selected closing action the first one\nFirst Closing Action"
  32857 "Make the selected closing action the last one\nLast Closing Action"
  32858 "Delete the selected closing action\nDelete Closing Action"
  32859 "Mark cells of the captured screen with the arrows, Shift+arrows and Return\nMark Cells"
  57603 "Save the project\nSave"
  57643 "Undo the last change\nUndo"
  57644 "Redo the change undone\nRedo"
  57664 "Show the program name and version\nAbout"
  57665 "Quit the program\nExit"
  57667 "List the help topics\nHelp Topics"
  57669 "Show help for the item clicked next\nHelp"
}

menu 128 {
  popup "&File" {
    item 57603 "&Save\tCtrl+S"
    separator
    item 32782 "&Import Screen Capture..."
    item 32813 "Import &Master File..."
    item 32814 "&Export Master File..."
    item 32840 "Export &Collection to Master File..."
    separator
    item 32828 "&Load Template..."
    item 32829 "Save &Template..."
    separator
    item 57665 "E&xit\tAlt+F4"
  }
  popup "&Edit" {
    item 57643 "&Undo\tCtrl+Z"
    item 57644 "&Redo\tCtrl+Y"
    separator
    item 32793 "Make &Previous Screen\tF7"
    item 32794 "Make &Next Screen\tF8"
    item 32795 "Make &First Screen\tCtrl+F7"
    item 32796 "Make &Last Screen\tCtrl+F8"
    item 32790 "Duplicate Screen\tCtrl+D"
    item 32781 "&Delete Screen(s)\tCtrl+Del"
    item 32835 "Rename Screen\tCtrl+F2" grayed
    item 32839 "M&ove Screen...\tCtrl+M" grayed
    item 32792 "&Screen Size"
    item 32823 "&Font Size"
    item 32843 "&Background Color\tCtrl+B" grayed
    separator
    item 32859 "Mar&k Cells"
    separator
    item 32836 "Add Collection\tAlt+A" grayed
    item 32837 "Rename Collection\tAlt+R" grayed
    item 32838 "Delete Collection\tAlt+D" grayed
    separator
    item 32774 "&Add Text\tCtrl+T"
    item 32778 "&Edit Text"
    item 32821 "&Edit Copy Attributes"
    item 32819 "Edit &Initial Field Value"
    item 32797 "Make Previous Action"
    item 32798 "Make Next Action"
    item 32775 "&Make First Action"
    item 32776 "Ma&ke Last Action"
    item 32777 "Delete A&ction\tDel"
    separator
    item 32827 "Edit Verify Text Different"
    item 32791 "Add &Verify Host Profile\tCtrl+H"
    item 32820 "Edit Verify Host Profile"
    item 32844 "Add Verify Persistent Variable"
    item 32845 "Edit Verify Persistent Variable"
    item 32849 "Add Verify No Server Updates"
    item 32799 "Make Previous Item"
    item 32800 "Make Next Item"
    item 32784 "&Make First Item"
    item 32785 "Ma&ke Last Item"
    item 32783 "Delete &Item\tDel"
    separator
    item 32801 "Add Text-to-Speech Text\tF2"
    item 32802 "Edit Text-to-Speech Text"
    item 32824 "Edit Text-to-Speech Copy"
    item 32804 "Add Speech-to-Text\tF3"
    item 32805 "Edit Speech-to-Text"
    item 32806 "Add Script\tF4"
    item 32807 "Edit Script"
    item 32810 "Make Previous Action"
    item 32811 "Make Next Action"
    item 32808 "&Make First Action"
    item 32809 "Ma&ke Last Action"
    item 32812 "Delete Action\tDel"
    separator
    item 32850 "Add Closing Text-to-Speech"
    item 32851 "Edit Closing Text-to-Speech"
    item 32852 "Add Closing Script"
    item 32853 "Edit Closing Script"
    item 32854 "Make Previous Closing Action"
    item 32855 "Make Next Closing Action"
    item 32856 "&Make First Closing Action"
    item 32857 "Ma&ke Last Closing Action"
    item 32858 "Delete Closing Action"
    separator
    item 32842 "Screen Comments...\tF10" grayed
  }
  popup "&View" {
    item 32780 "&Previous Screen\tPage Up"
    item 32779 "&Next Screen\tPage Down"
    item 32788 "&First Screen\tHome"
    item 32789 "&Last Screen\tEnd"
    separator
    item 32822 "Show &Grid\tCtrl+G"
    separator
    item 59392 "&Toolbar"
    item 59393 "&Status Bar"
    separator
    item 32831 "T&ree" grayed
    item 32830 "Tree Thumbnail&s" grayed
    item 32832 "Tree Expansion &Buttons" grayed
    item 32834 "S&maill Thumbnails" grayed
    item 32833 "L&arge Thumbnails" grayed
  }
  popup "&Tools" {
    item 32841 "&Export Screen Capture..."
  }
  popup "&Help" {
    item 57667 "&Help Topics\tF1"
    separator
    item 57664 "&About Gridmorph..."
  }
}

menu 230 {
  popup "Treeview" {
    item 32836 "Add Collection..."
    item 32837 "Rename Collection"
    item 32838 "Delete Collection"
    separator
    item 32835 "Rename Screen"
    item 32839 "Move Screen..."
    item 32790 "Duplicate Screen"
    item 32781 "Delete Screen(s)"
    separator
    item 32801 "Add Text-to-Speech Text"
    item 32804 "Add Speech-to-Text"
    item 32806 "Add Script"
    item 32850 "Add Closing Text-to-Speech"
    item 32852 "Add Closing Script"
    separator
    item 32791 "Add Verify Host Profile"
    item 32844 "Add Verify Persistent Variable"
    item 32849 "Add Verify No Server Updates"
    separator
    item 32842 "Screen Comments..."
  }
}

accelerators 128 {
  VK_F1 57670 virtkey
  VK_F6 57680 virtkey
  VK_HOME 32788 virtkey
  VK_END 32789 virtkey
  VK_F8 32794 virtkey
  VK_F7 32793 virtkey
  VK_NEXT 32779 virtkey
  VK_RIGHT 32779 virtkey
  VK_LEFT 32780 virtkey
  VK_PRIOR 32780 virtkey
  VK_DELETE 32817 virtkey
  VK_DOWN 32815 virtkey
  VK_TAB 32815 virtkey
  VK_UP 32816 virtkey
  VK_F4 32806 virtkey
  VK_F3 32804 virtkey
  VK_F2 32801 virtkey
  "Y" 57644 virtkey control
  "Z" 57643 virtkey control
  "S" 57603 virtkey control
  "H" 32791 virtkey control
  VK_DELETE 32781 virtkey control
  "D" 32790 virtkey control
  VK_F7 32795 virtkey control
  VK_F8 32796 virtkey control
  VK_F2 32835 virtkey control
  "T" 32774 virtkey control
  "G" 32822 virtkey control
  VK_F4 57665 virtkey alt
  VK_BACK 57643 virtkey alt
  VK_F1 57669 virtkey shift
  VK_F6 57681 virtkey shift
  VK_TAB 32816 virtkey shift
  "A" 32836 virtkey alt
  "D" 32838 virtkey alt
  "R" 32837 virtkey alt
  "M" 32839 virtkey control
  VK_F10 32842 virtkey
  "B" 32843 virtkey control
}

bitmap 128 "gridmorph_toolbar.bmp"
toolbar 128 16 15 {
  button 32782
  button 57603
  separator
  button 57643
  button 57644
  separator
  button 57667
  button 57669
}

dialog IDD_ABOUTBOX {
  position 0 0 200 60
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "About Gridmorph"
  font 8 "Tahoma"
  control IDC_ABOUT_VERSION "Static" "Gridmorph Version 1.0" 10 10 130 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control 0xFFFF "Static" "Screen reformatting designer" 10 24 130 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control 1 "Button" "OK" 144 8 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
}

// The rule dialogs: layout size, font size and background, texts, copy
// attributes, field values, speech and script actions, verification tests.

strings {
  157 "ERROR:\nUnable to access the list of available host profiles."
  195 "Change this exact line of text everywhere in the collection"
  197 "&Use this verification in all screens in the collection"
  817 "Closing Text-to-Speech"
}

dialog IDD_TEXT_EDIT {
  position 0 0 300 214
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Reformatted Screen Text"
  font 8 "Tahoma"
  control IDC_TEXT_RADIO "Button" "Text:" 7 7 80 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON
  control IDC_TEXT "Edit" "" 7 19 226 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_VARIABLE_RADIO "Button" "Persistent Variable:" 7 37 100 10 style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_VARIABLE "ComboBox" "" 7 49 226 90
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT
  control IDC_LABEL_FOREGROUND "Static" "&Foreground Color:" 7 71 70 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_FOREGROUND "ComboBox" "" 80 69 90 120 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_LABEL_BACKGROUND "Static" "&Background Color:" 7 89 70 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_BACKGROUND "ComboBox" "" 80 87 90 120 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_LABEL_WEIGHT "Static" "&Weight:" 7 107 70 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_WEIGHT "ComboBox" "" 80 105 90 60 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_ITALIC "Button" "&Italicized" 180 69 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_UNDERLINED "Button" "&Underlined" 180 82 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_CROSSED_OUT "Button" "&Crossed Out" 180 95 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_REVERSED "Button" "&Reversed" 180 108 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_BLINKING "Button" "B&linking" 180 121 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_DOUBLE_WIDTH "Button" "&Double Width" 7 128 160 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_DOUBLE_HEIGHT "Button" "Double Width and Double &Height" 7 141 160 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_APPLY_COLLECTION "Button" "&Add this text to all screens in collection" 7 160 280 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1 "Button" "OK" 127 190 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 183 190 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_STYLED "Button" "&Help" 239 190 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_COPY_ATTRIBUTES {
  position 0 0 300 200
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Reformatted Screen Copy Attributes"
  font 8 "Tahoma"
  control IDC_KEEP_ATTRIBUTES "Button" "&Do not change the attributes" 7 7 200 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON
  control IDC_CUSTOM_ATTRIBUTES "Button" "Use these custom &attributes:" 7 20 200 10 style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_CUSTOM_GROUP "Button" "" 7 32 286 122 style WS_CHILD | WS_VISIBLE | WS_GROUP | BS_GROUPBOX
  control IDC_CURSOR_ONLY "Button" "&Only use when the cursor is in the copied area" 14 41 260 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_LABEL_FOREGROUND "Static" "&Foreground Color:" 14 59 66 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_FOREGROUND "ComboBox" "" 82 57 90 120 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_LABEL_BACKGROUND "Static" "&Background Color:" 14 77 66 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_BACKGROUND "ComboBox" "" 82 75 90 120 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_LABEL_WEIGHT "Static" "&Weight:" 14 95 66 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_WEIGHT "ComboBox" "" 82 93 90 60 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_ITALIC "Button" "&Italicized" 182 57 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_UNDERLINED "Button" "&Underlined" 182 70 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_CROSSED_OUT "Button" "&Crossed Out" 182 83 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_REVERSED "Button" "&Reversed" 182 96 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_BLINKING "Button" "B&linking" 182 109 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_DOUBLE_WIDTH "Button" "&Double Width" 14 118 160 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_DOUBLE_HEIGHT "Button" "Double Width and Double &Height" 14 131 160 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_APPLY_COLLECTION "Button" "Add this t&ext to all screens in collection" 7 160 280 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1 "Button" "OK" 127 178 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 183 178 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_STYLED "Button" "&Help" 239 178 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_FIELD_VALUE {
  position 0 0 250 62
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Initial Field Value"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Initial value to assign to the field:" 7 7 180 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_FIELD_VALUE "Edit" "" 7 18 236 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1 "Button" "OK" 81 41 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 137 41 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_FIELD_VALUE "Button" "&Help" 193 41 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_FONT_SIZE {
  position 0 0 220 84
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Modified Font Size"
  font 8 "Tahoma"
  control IDC_DEFAULT_RADIO "Button" "Use the &default font size." 7 7 140 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON
  control IDC_POINT_SIZE_RADIO "Button" "Use this font &point size:" 7 22 100 10 style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_POINT_SIZE "Edit" "" 110 20 30 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_GROUP | ES_NUMBER
  control IDC_POINT_SIZE_SPIN "msctls_updown32" "" 140 20 10 13 style WS_CHILD | WS_VISIBLE | 0x0036
  control IDC_APPLY_ALL "Button" "&Apply to all screens" 7 42 140 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1 "Button" "OK" 51 63 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 107 63 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_SIZE "Button" "&Help" 163 63 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_BACKGROUND_COLOR {
  position 0 0 240 110
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Modified Background Color"
  font 8 "Tahoma"
  control IDC_DEFAULT_RADIO "Button" "Use the &default background color." 7 7 160 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON
  control IDC_CHOSEN_BACKGROUND "Button" "Use this &background color:" 7 22 110 10 style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_BACKGROUND "ComboBox" "" 120 20 100 120
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_APPLY_TO_ITEMS "Button" "Apply to the &text and copy regions on the screen" 7 42 220 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_APPLY_COLLECTION_BACKGROUND "Button" "Apply to all screens in the &collection" 7 55 220 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_APPLY_ALL "Button" "Apply to all &screens" 7 68 220 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1 "Button" "&OK" 71 89 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 127 89 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_SIZE "Button" "&Help" 183 89 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_TEXT_TO_SPEECH {
  position 0 0 280 180
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Text-to-Speech Text"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Text to be spoken:" 7 7 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_TEXT "Edit" "" 7 18 266 40
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN
  control 0xFFFF "Static" "&Persistent Text-to-Speech Settings to use:" 7 64 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_TTS_SETTINGS "Edit" "" 7 75 266 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Temporary Text-to-Speech &Settings to use:" 7 94 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_TTS_TEMPORARY "Edit" "" 7 105 266 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1 "Button" "OK" 111 158 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 167 158 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_TTS "Button" "&Help" 223 158 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_TEXT_TO_SPEECH_COPY {
  position 0 0 280 100
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Text-to-Speech Copy"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Persistent Text-to-Speech Settings to use:" 7 7 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_TTS_SETTINGS "Edit" "" 7 18 266 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Temporary Text-to-Speech &Settings to use:" 7 37 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_TTS_TEMPORARY "Edit" "" 7 48 266 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1 "Button" "OK" 111 78 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 167 78 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_TTS "Button" "&Help" 223 78 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_SCRIPTING_SUPPORT {
  position 0 0 290 170
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Script"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Script to run:" 7 7 100 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_SCRIPT "ComboBox" "" 7 18 210 100
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT
  control IDC_EDIT_SCRIPTS "Button" "&Edit Scripts" 223 17 60 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control 0xFFFF "Static" "&Parameters:" 7 37 100 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_PARAMETERS "Edit" "" 7 48 276 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_PARAMETER_HINT "Static" "" 7 64 276 18 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_DONT_LAUNCH "Button" "Do &not launch the script when it is already running" 7 88 276 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_STOP_ON_CHANGE "Button" "S&top the script when the reformatting changes" 7 101 276 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_WAIT_FOR_SCRIPT "Button" "&Wait for the script to finish before performing the next action" 7 114 276 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1 "Button" "OK" 121 149 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 177 149 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_SCRIPT "Button" "&Help" 233 149 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_CLOSING_SCRIPT {
  position 0 0 290 170
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Closing Script"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Script to run:" 7 7 100 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_SCRIPT "ComboBox" "" 7 18 210 100
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT
  control IDC_EDIT_SCRIPTS "Button" "&Edit Scripts" 223 17 60 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control 0xFFFF "Static" "&Parameters:" 7 37 100 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_PARAMETERS "Edit" "" 7 48 276 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_PARAMETER_HINT "Static" "" 7 64 276 18 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_DONT_LAUNCH "Button" "Do &not launch the script when it is already running" 7 88 276 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_WAIT_FOR_SCRIPT "Button" "&Wait for the script to finish before performing the next closing action." 7 101 276 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_WAIT_LABEL "Static" "&Most seconds to wait:" 19 117 90 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_WAIT_SECONDS "Edit" "" 112 115 50 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1 "Button" "OK" 121 149 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 177 149 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_SCRIPT "Button" "&Help" 233 149 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_SCREEN_SIZE {
  position 0 0 220 96
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Modified Screen Size"
  font 8 "Tahoma"
  control IDC_SIZE_TEXT "Static" "Specify the modified screen size." 7 7 206 20 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control 0xFFFF "Static" "&Rows:" 7 34 40 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_ROWS "Edit" "" 50 32 30 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control 0xFFFF "Static" "&Columns:" 95 34 40 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_COLUMNS "Edit" "" 138 32 30 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control IDC_APPLY_ALL "Button" "&Apply to all screens" 7 54 140 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1 "Button" "OK" 51 75 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 107 75 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_SCREEN_SIZE "Button" "&Help" 163 75 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_VERIFY_TEXT_MATCHES {
  position 0 0 250 96
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Verify Text Matches"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Row:" 7 9 30 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_TEST_ROW "Edit" "" 40 7 36 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control IDC_TEST_ROW_SPIN "msctls_updown32" "" 76 7 10 13 style WS_CHILD | WS_VISIBLE | 0x0036
  control 0xFFFF "Static" "&Column:" 100 9 34 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_TEST_COLUMN "Edit" "" 136 7 36 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control IDC_TEST_COLUMN_SPIN "msctls_updown32" "" 172 7 10 13 style WS_CHILD | WS_VISIBLE | 0x0036
  control 0xFFFF "Static" "Text that should match:" 7 28 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_MATCH_TEXT "Edit" "" 7 39 236 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1 "Button" "OK" 81 75 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 137 75 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_TEXT_TEST "Button" "Help" 193 75 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_VERIFY_TEXT_DIFFERENT {
  position 0 0 250 106
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Verify Text Different"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Row:" 7 9 30 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_TEST_ROW "Edit" "" 40 7 36 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control IDC_TEST_ROW_SPIN "msctls_updown32" "" 76 7 10 13 style WS_CHILD | WS_VISIBLE | 0x0036
  control 0xFFFF "Static" "&Column:" 100 9 34 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_TEST_COLUMN "Edit" "" 136 7 36 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control IDC_TEST_COLUMN_SPIN "msctls_updown32" "" 172 7 10 13 style WS_CHILD | WS_VISIBLE | 0x0036
  control 0xFFFF "Static" "&Text that should not match:" 7 28 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_DIFFERENT_TEXT "Edit" "" 7 39 236 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "(Spaces will be removed from the end of the text entered.)" 7 56 236 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control 1 "Button" "OK" 81 85 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 137 85 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_TEXT_DIFFERENT "Button" "&Help" 193 85 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_VERIFY_TEXT_NO_CHANGE {
  position 0 0 250 50
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Verify Text Didn't Change"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Row:" 7 9 30 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_TEST_ROW "Edit" "" 40 7 36 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control IDC_TEST_ROW_SPIN "msctls_updown32" "" 76 7 10 13 style WS_CHILD | WS_VISIBLE | 0x0036
  control 0xFFFF "Static" "&Column:" 100 9 34 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_TEST_COLUMN "Edit" "" 136 7 36 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control IDC_TEST_COLUMN_SPIN "msctls_updown32" "" 172 7 10 13 style WS_CHILD | WS_VISIBLE | 0x0036
  control 1 "Button" "OK" 81 29 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 137 29 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_TEXT_TEST "Button" "Help" 193 29 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_HOST_PROFILE {
  position 0 0 250 84
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Host Profile Verification"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Select a Host Profile that will use the current screen modifications:" 7 7 236 18
    style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_HOST_PROFILE "ComboBox" "" 7 27 236 100
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT
  control IDC_APPLY_COLLECTION "Button" "&Add this verification to all screens in the collection" 7 46 236 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1 "Button" "OK" 81 63 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 137 63 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_HOST_PROFILE "Button" "Help" 193 63 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_PERSISTENT_VARIABLE {
  position 0 0 250 90
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Persistent Variable Verification"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Persistent variable &name:" 7 7 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_VARIABLE_NAME "ComboBox" "" 7 18 236 100
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL
  control 0xFFFF "Static" "&Value that the variable must have:" 7 36 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_VARIABLE_VALUE "ComboBox" "" 7 47 236 60
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL
  control 1 "Button" "OK" 81 69 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 137 69 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_VARIABLE "Button" "&Help" 193 69 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

// The screen panes' context menus (the tree's is 230, above) and the
// question of moving a text on the other screens of its collection.

strings {
  196 "This exact text occurs on more than one screen in this collection.\r\n\r\nDo you want to move the text to the same location on all of those screens?"
}

menu 194 {
  popup "Initial_Blank" {
    item 32801 "&Add Text-to-Speech"
    item 32804 "Add &Speech-to-Text"
    item 32806 "Add S&cript"
    item 32850 "Add Closing Text-to-Speech"
    item 32852 "Add Closing Script"
    item 32791 "&Verify Host Profile"
    item 32844 "Verify Persistent Variable"
    item 32849 "Verify No Server Updates"
    item 32842 "&Edit Screen Comments"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "&Last Screen"
    item 32835 "&Rename Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "&Delete Screen(s)"
  }
}

menu 195 {
  popup "Initial_Rect" {
    item 32771 "&Copy Region"
    item 32772 "&Verify Text Matches"
    item 32825 "&Verify Text Different"
    item 32826 "&Verify Text Doesn't Change"
    item 32786 "V&erify Cursor"
    item 32803 "&Text-to-Speech Copy"
    item 32773 "&Unselect Area"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "&Last Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "&Delete Screen(s)"
  }
}

menu 196 {
  popup "Initial_Verify" {
    item 32799 "Make Previous Item"
    item 32800 "Make Next Item"
    item 32784 "&Make First Item"
    item 32785 "Make &Last Item"
    item 32783 "&Delete Item"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 197 {
  popup "Modified_Blank" {
    item 32774 "&Add Text"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "&Last Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "&Delete Screen(s)"
    item 32792 "&Screen Size"
    item 32823 "F&ont Size"
    item 32843 "&Background Color"
  }
}

menu 198 {
  popup "Modified_Text_Action" {
    item 32778 "&Edit Text"
    separator
    item 32797 "Make Previous Action"
    item 32798 "Make Next Action"
    item 32775 "&Make First Action"
    item 32776 "Make &Last Action"
    item 32777 "&Delete Action"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
    item 32792 "S&creen Size"
    item 32823 "F&ont Size"
    item 32843 "&Background Color"
  }
}

menu 199 {
  popup "Modified_Copy_Action" {
    item 32821 "&Edit Copy Attributes"
    separator
    item 32797 "Make Previous Action"
    item 32798 "Make Next Action"
    item 32775 "&Make First Action"
    item 32776 "Make &Last Action"
    item 32777 "&Delete Action"
    separator
    item 32774 "Add &Text"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
    item 32792 "S&creen Size"
    item 32823 "F&ont Size"
    item 32843 "&Background Color"
  }
}

menu 201 {
  popup "Desc_Blank" {
    item 32801 "&Add Text-to-Speech"
    item 32804 "Add &Speech-to-Text"
    item 32806 "Add S&cript"
    item 32850 "Add Closing Text-to-Speech"
    item 32852 "Add Closing Script"
    item 32791 "&Verify Host Profile"
    item 32844 "Verify Persistent Variable"
    item 32849 "Verify No Server Updates"
    item 32842 "&Edit Screen Comments"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "&Last Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "&Delete Screen(s)"
  }
}

menu 202 {
  popup "Initial_Field" {
    item 32787 "&Verify Field"
    item 32818 "&Add Field Initial Value"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "&Last Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "&Delete Screen(s)"
  }
}

menu 204 {
  popup "Modified_Copy_Action" {
    item 32821 "&Edit Copy Attributes"
    separator
    item 32797 "Make Previous Action"
    item 32798 "Make Next Action"
    item 32775 "&Make First Action"
    item 32776 "Make &Last Action"
    item 32777 "&Delete Action"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 207 {
  popup "Support_TTS_Text_Action" {
    item 32802 "&Edit Text-to-Speech Text"
    separator
    item 32810 "&Make Previous Action"
    item 32811 "Make &Next Action"
    item 32808 "Make &First Action"
    item 32809 "Make &Last Action"
    item 32812 "&Delete Action"
    separator
    item 32780 "&Previous Screen"
    item 32779 "Next &Screen"
    item 32788 "F&irst Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 209 {
  popup "Support_TTS_Copy_Action" {
    item 32824 "&Edit Text-to-Speech Copy"
    separator
    item 32810 "&Make Previous Action"
    item 32811 "Make &Next Action"
    item 32808 "Make &First Action"
    item 32809 "Make &Last Action"
    item 32812 "&Delete Action"
    separator
    item 32780 "&Previous Screen"
    item 32779 "Next &Screen"
    item 32788 "F&irst Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 210 {
  popup "Support_Action" {
    item 32810 "&Make Previous Action"
    item 32811 "Make &Next Action"
    item 32808 "Make &First Action"
    item 32809 "Make &Last Action"
    item 32812 "&Delete Action"
    separator
    item 32780 "&Previous Screen"
    item 32779 "Next &Screen"
    item 32788 "F&irst Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 213 {
  popup "Support_STT_Action" {
    item 32805 "&Edit Speech-to-Text"
    separator
    item 32810 "&Make Previous Action"
    item 32811 "Make &Next Action"
    item 32808 "Make &First Action"
    item 32809 "Make &Last Action"
    item 32812 "&Delete Action"
    separator
    item 32780 "&Previous Screen"
    item 32779 "Next &Screen"
    item 32788 "F&irst Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 214 {
  popup "Support_Script_Action" {
    item 32807 "&Edit Script"
    separator
    item 32810 "&Make Previous Action"
    item 32811 "Make &Next Action"
    item 32808 "Make &First Action"
    item 32809 "Make &Last Action"
    item 32812 "&Delete Action"
    separator
    item 32780 "&Previous Screen"
    item 32779 "Next &Screen"
    item 32788 "F&irst Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 216 {
  popup "Field_Value_Action" {
    item 32819 "&Edit Initial Field Value"
    separator
    item 32797 "Make Previous Action"
    item 32798 "Make Next Action"
    item 32775 "&Make First Action"
    item 32776 "Make &Last Action"
    item 32777 "&Delete Action"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 217 {
  popup "Edit_Host_Profile" {
    item 32820 "&Edit Verify Host Profile"
    separator
    item 32799 "Make Previous Item"
    item 32800 "Make Next Item"
    item 32784 "&Make First Item"
    item 32785 "Make &Last Item"
    item 32783 "&Delete Item"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 227 {
  popup "Edit_Text_Different" {
    item 32827 "&Edit Verify Text Different"
    separator
    item 32799 "Make Previous Item"
    item 32800 "Make Next Item"
    item 32784 "&Make First Item"
    item 32785 "Make &Last Item"
    item 32783 "&Delete Item"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 235 {
  popup "Edit_Persistent_Variable" {
    item 32845 "&Edit Verify Persistent Variable"
    separator
    item 32799 "Make Previous Item"
    item 32800 "Make Next Item"
    item 32784 "&Make First Item"
    item 32785 "Make &Last Item"
    item 32783 "&Delete Item"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 237 {
  popup "Edit_Text_Verify" {
    item 32848 "&Edit Verify Text Matches"
    separator
    item 32799 "Make Previous Item"
    item 32800 "Make Next Item"
    item 32784 "&Make First Item"
    item 32785 "Make &Last Item"
    item 32783 "&Delete Item"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 238 {
  popup "Edit_Text_No_Change" {
    item 32847 "&Edit Verify Text Didn't Change"
    separator
    item 32799 "Make Previous Item"
    item 32800 "Make Next Item"
    item 32784 "&Make First Item"
    item 32785 "Make &Last Item"
    item 32783 "&Delete Item"
    separator
    item 32780 "&Previous Screen"
    item 32779 "&Next Screen"
    item 32788 "&First Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 242 {
  popup "Closing_Action" {
    item 32854 "&Make Previous Action"
    item 32855 "Make &Next Action"
    item 32856 "Make &First Action"
    item 32857 "Make &Last Action"
    item 32858 "&Delete Action"
    separator
    item 32780 "&Previous Screen"
    item 32779 "Next &Screen"
    item 32788 "F&irst Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 243 {
  popup "Closing_TTS_Text_Action" {
    item 32851 "&Edit Closing Text-to-Speech"
    separator
    item 32854 "&Make Previous Action"
    item 32855 "Make &Next Action"
    item 32856 "Make &First Action"
    item 32857 "Make &Last Action"
    item 32858 "&Delete Action"
    separator
    item 32780 "&Previous Screen"
    item 32779 "Next &Screen"
    item 32788 "F&irst Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}

menu 245 {
  popup "Closing_Script_Action" {
    item 32853 "&Edit Closing Script"
    separator
    item 32854 "&Make Previous Action"
    item 32855 "Make &Next Action"
    item 32856 "Make &First Action"
    item 32857 "Make &Last Action"
    item 32858 "&Delete Action"
    separator
    item 32780 "&Previous Screen"
    item 32779 "Next &Screen"
    item 32788 "F&irst Screen"
    item 32789 "L&ast Screen"
    item 32790 "D&uplicate Screen"
    item 32781 "Delete &Screen"
  }
}


// The speech-to-text sheet: General (219), Verify (220), the result
// actions (221) and the result editor (223).

strings {
  169 "A grammar needs to be specified."
  170 "A verification question needs to be specified."
  171 "A verification grammar needs to be specified."
  172 "A value for knowing if the verification response is right needs to be specified."
  175 "Speech-to-Text"
  176 "Global Actions"
  177 "Local Actions"
  178 "Actions from any Speech-to-Text Results:"
  179 "Actions from this Speech-to-Text Result:"
  180 "Error:\nThe Result cannot be empty."
  181 "Error:\nThe action is empty or incomplete."
  182 "Error:\nThe setting must start with \"stt_\" or \"tts_\"."
  183 "Error:\nThis action must be of type \"setting=value\".  The value is missing."
  185 "Error:\nThe script does not exist."
  186 "Error:\nThe script has invalid arguments."
  215 "Too many grammars have been selected.  A maximum of %u grammars are supported."
}

dialog IDD_STT_GENERAL {
  position 0 0 300 250
  caption "General"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Grammar:" 7 7 100 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_GRAMMAR "ComboBox" "" 7 18 200 100
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT
  control IDC_STT_FREE_GRAMMAR "ComboBox" "" 7 18 200 100
    style WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL
  control IDC_STT_FILE_INFO "Button" "Grammar File Info..." 213 17 80 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_STT_SEVERAL "Button" "Use &more than one grammar" 7 36 200 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_STT_GRAMMAR_TEXT "Edit" "" 7 48 286 13
    style WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY
  control IDC_STT_NO_FILE "Static" "No Grammar file found. Please verify installation of Parloma package \"SpeechToText CE - Base\" or \"SpeechToText - Windows Install\" and run the Grammar File Manager." 7 36 286 40
    style WS_CHILD | SS_LEFT
  control IDC_STT_ENGINE_RADIO "Button" "" 7 65 10 10 style WS_CHILD | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_STT_ENGINE_LABEL "Static" "Engine Mode Grammars" 19 66 120 9 style WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOTIFY
  control IDC_STT_ATTRIBUTE_RADIO "Button" "" 152 65 10 10 style WS_CHILD | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_STT_ATTRIBUTE_LABEL "Static" "Attribute Mode Grammars" 164 66 120 9 style WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOTIFY
  control IDC_STT_ENGINE_LIST "ListBox" "" 7 77 140 52
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | 0x0008
  control IDC_STT_ATTRIBUTE_LIST "ListBox" "" 152 77 141 52
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | 0x0008
  control IDC_STT_VERIFY "Button" "&Verify Result" 7 134 80 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_STT_DELAY "Button" "&Delay Speech-to-Text to avoid feedback" 100 134 193 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 0xFFFF "Static" "Speech-to-Text &Settings to use:" 7 148 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_SETTINGS "Edit" "" 7 158 286 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_STT_PRINT_RADIO "Button" "&Print To Screen:" 7 177 80 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_STT_KEY_LABEL "Static" "&Keypress after result:" 95 178 80 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_KEY "ComboBox" "" 180 175 113 120 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_STT_SCRIPT_RADIO "Button" "Run Script:" 7 194 60 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_SCRIPT "ComboBox" "" 70 192 170 100
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT
  control IDC_EDIT_SCRIPTS "Button" "&Edit" 245 191 48 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_STT_PARAMETERS_LABEL "Static" "Parameters (Use #R# to pass the Speech Result):" 7 210 286 9
    style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_PARAMETERS "Edit" "" 7 220 286 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_PARAMETER_HINT "Static" "" 7 236 286 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
}

dialog IDD_STT_VERIFY {
  position 0 0 300 250
  caption "Verify"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Verification &Question (Use #R# to repeat the result):" 7 7 286 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_QUESTION "Edit" "" 7 18 286 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "V&erification Grammar to use:" 7 37 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_VERIFY_GRAMMAR "ComboBox" "" 7 48 200 100
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT
  control IDC_STT_FILE_INFO "Button" "Grammar File Info..." 213 47 80 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control 0xFFFF "Static" "Grammar Response if &Right:" 7 67 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_RESPONSE "Edit" "" 7 78 140 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Text-to-Speech if Right:" 7 97 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_TTS_RIGHT "Edit" "" 7 108 286 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Text-to-Speech if Wrong:" 7 127 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_TTS_WRONG "Edit" "" 7 138 286 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Ti&meout:" 7 160 40 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_TIMEOUT "Edit" "" 50 158 30 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "seconds" 85 160 60 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
}

dialog IDD_STT_ACTIONS {
  position 0 0 300 250
  caption "Actions"
  font 8 "Tahoma"
  control IDC_STT_ACTIONS_LABEL "Static" "" 7 7 286 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_ACTION_LIST "SysListView32" "" 7 18 230 220
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS
  control IDC_STT_ADD "Button" "&Add" 243 18 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_STT_EDIT "Button" "&Edit" 243 36 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_STT_DELETE "Button" "&Delete" 243 54 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_STT_RESULT {
  position 0 0 300 312
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Result/Action"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Spee&ch-to-Text Result:" 7 7 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_RESULT "Edit" "" 7 18 200 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_STT_REPLACE_RADIO "Button" "&Replace the result with this text:" 7 37 280 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_STT_REPLACE_TEXT "Edit" "" 20 48 273 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_STT_KEY_RADIO "Button" "&Perform a key press:" 7 65 280 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_STT_KEY_TEXT "Edit" "" 20 76 273 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_STT_SCRIPT_RADIO "Button" "&Start a script:" 7 93 280 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_SCRIPT "ComboBox" "" 20 104 200 100
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT
  control IDC_EDIT_SCRIPTS "Button" "E&dit Scripts" 228 103 65 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_STT_PAUSE "Button" "Pause Speech-to-Text while the script is running" 20 121 273 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_STT_PARAMETERS_LABEL "Static" "Parameters (Use #R# to pass the Speech Result):" 20 134 273 9
    style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_PARAMETERS "Edit" "" 20 144 273 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_PARAMETER_HINT "Static" "" 20 159 273 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_IDA_RADIO "Button" "Perform an &IDA action:" 7 172 280 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_STT_IDA "ComboBox" "" 20 183 200 120 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_STT_SETTING_RADIO "Button" "Set a Speech-to-Text or &Text-to-Speech setting:" 7 200 280 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_STT_SETTING "Edit" "" 20 211 273 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_STT_BEEP_RADIO "Button" "Standard &Beep" 7 228 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_STT_ERROR_BEEP_RADIO "Button" "&Error Beep" 150 228 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_STT_RESTART_RADIO "Button" "Rest&art the supporting actions for this screen" 7 240 280 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_STT_CANCEL_RADIO "Button" "Cancel the Speech-to-Text" 7 252 140 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
  control IDC_STT_IGNORE_RADIO "Button" "Do &Nothing (Ignore the result)" 150 252 140 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
  control 0xFFFF "Static" "Final action text:" 7 267 200 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_STT_FINAL "Edit" "" 7 277 286 13 style WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY
  control 1 "Button" "OK" 131 293 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 187 293 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_STT_RESULT_HELP "Button" "&Help" 243 293 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}
