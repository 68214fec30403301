// The 5250 type-ahead: keys typed while the keyboard was locked, sent once
// the host invites input.
#pragma once

// The idle step of 5250 sessions.
void Process_5250_typeahead();
