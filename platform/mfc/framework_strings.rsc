// The framework's own texts: messages of file and archive failures, of
// failed data exchange checks, of documents, printing and help, and the
// status bar's words. "%1" stands for the file name, or for the limit of a
// check ("%2" its upper one). Numbers as in message.h.

language 0x0409

strings {
  0xF000 "An unexpected error occurred."  // kTextUnknownError
  0xF001 "The file %1 could not be used."  // kTextFileGeneric
  0xF002 "The file %1 was not found."  // kTextFileNotFound
  0xF003 "The path of %1 is not valid."  // kTextFileBadPath
  0xF004 "Too many files are open to open %1."  // kTextFileTooManyOpen
  0xF005 "Access to %1 was denied."  // kTextFileAccessDenied
  0xF006 "The file handle of %1 is not valid."  // kTextFileInvalid
  0xF007 "Moving within %1 failed."  // kTextFileBadSeek
  0xF008 "A device error occurred on %1."  // kTextFileHardIo
  0xF009 "%1 is in use by another program."  // kTextFileSharing
  0xF00A "The disk is full; %1 could not be written."  // kTextFileDiskFull
  0xF00B "The end of %1 was reached unexpectedly."  // kTextFileEndOfFile
  0xF00C "The file %1 could not be read or written."  // kTextArchiveGeneric
  0xF00D "%1 was opened for reading and cannot be written."  // kTextArchiveReadOnly
  0xF00E "%1 ends before the data it should hold."  // kTextArchiveEndOfFile
  0xF00F "%1 was opened for writing and cannot be read."  // kTextArchiveWriteOnly
  0xF010 "%1 is not in the expected format."  // kTextArchiveBadIndex
  0xF011 "%1 holds an object of an unexpected kind."  // kTextArchiveBadClass
  0xF012 "%1 was written by another version of the program."  // kTextArchiveBadSchema
  0xF013 "Please enter a whole number."  // kTextEnterInteger
  0xF014 "Please enter a whole number of 0 or more."  // kTextEnterUnsigned
  0xF015 "Please enter a whole number from %1 to %2."  // kTextIntegerRange
  0xF016 "Please enter no more than %1 characters."  // kTextMaxChars
  0xF017 "Do you want to save the changes to %1?"  // kTextAskToSave
  0xF018 "The document could not be created."  // kTextCreateDocumentFailed
  0xF019 "Ready"  // kTextReady
  0xF01A "Untitled"  // kTextUntitled
  0xF01B "All Files (*.*)"  // kTextAllFilesFilter
  0xF01C "CAP"  // kTextIndicatorCaps
  0xF01D "NUM"  // kTextIndicatorNum
  0xF01E "SCRL"  // kTextIndicatorScroll
  0xF01F "%1 could not be printed."  // kTextPrintFailed
  0xF020 "No printer is installed. Install a printer to print, preview the pages or set up printing."  // kTextNoPrinter
  61703 "Failed to launch help."  // kTextFailedToLaunchHelp

  // The standard commands' status-bar prompts and, after the line feed,
  // their tips; a program's own string of the same number comes first.
  0xE100 "Makes a new document.\nNew"
  0xE101 "Opens a document that exists.\nOpen"
  0xE102 "Closes the document.\nClose"
  0xE103 "Saves the document.\nSave"
  0xE104 "Saves the document under another name.\nSave As"
  0xE107 "Prints the document.\nPrint"
  0xE109 "Shows the pages as they will be printed.\nPrint Preview"
  0xE120 "Deletes the selection.\nDelete"
  0xE122 "Copies the selection to the clipboard.\nCopy"
  0xE123 "Moves the selection to the clipboard.\nCut"
  0xE124 "Finds a text.\nFind"
  0xE125 "Inserts what the clipboard holds.\nPaste"
  0xE12A "Selects everything.\nSelect All"
  0xE12B "Takes back the last change.\nUndo"
  0xE12C "Makes the change taken back again.\nRedo"
  0xE140 "Shows the program's name, version and copyright.\nAbout"
  0xE141 "Ends the program, asking to save what changed.\nExit"
  0xE142 "Shows the help's index.\nHelp Index"
  0xE143 "Shows the help's topics.\nHelp Topics"
  0xE145 "Shows help on the button, menu item or window clicked next.\nHelp"
  0xE146 "Shows help on what is in use now.\nHelp"
  0xE147 "Shows the help's topics.\nHelp"
  0xE150 "Moves to the next pane.\nNext Pane"
  0xE151 "Moves to the previous pane.\nPrevious Pane"
  0xE800 "Shows or hides the toolbar.\nToolbar"
  0xE801 "Shows or hides the status bar.\nStatus Bar"
}
