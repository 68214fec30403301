// The desktop tools' shared log: warnings and above (the stand-ins'
// notices among them) reach a person on standard error, nothing else is
// written.
#pragma once

void Log_warnings_to_stderr();
