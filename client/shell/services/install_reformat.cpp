/*
 * Gives the reformatting layer its table of screen geometry, screen text, key entry and session
 * menu calls, published in one step at the end.
 */
#include "client/reformat/reformat_layer_services.h"
#include "client/shell/app.h"
#include "client/shell/host_screen_writers.h"
#include "client/shell/key_input.h"
#include "client/runtime/session.h"
#include "client/shell/screen_geometry.h"
#include "client/shell/services/install.h"
#include "client/shell/session_emulation.h"

void Install_reformat_services() {
  ReformatLayerServices s;
  s.get_screen_rows = Get_screen_rows;
  s.get_screen_columns = Get_screen_columns;
  s.copy_screen_text = Copy_screen_text;
  s.session_host_index = Session_host_index;
  s.add_key = AddKey;
  s.add_unicode_key = AddUnicodeKey;
  // Rebuilding the menu is skipped when Get_app returns null.
  s.build_session_menu = [] {
    if (Get_app()) Get_app()->BuildSessionMenu();
  };
  Set_reformat_layer_services(s);
}
