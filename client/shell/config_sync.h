// Configuration file synchronisation: at start-up, changed configuration
// files are copied from the install folder into the configuration folder
// before anything reads them.
#pragma once

void Sync_config_files();
