// pocketsphinx's and sphinxbase's calls, bound by name when the decoder is
// first needed: a client that recognises nothing does not load them, nor
// the numeric libraries they bring. Private to SpeechToText.
#pragma once

#include <pocketsphinx.h>
#include <sphinxbase/fsg_model.h>
#include <sphinxbase/jsgf.h>

#include <string>

#include "platform/loader/lazy_library.h"

// Every call SpeechToText makes of them.
#define QX_POCKETSPHINX_CALLS(X) \
  X(cmd_ln_free_r) \
  X(cmd_ln_init) \
  X(fsg_arciter_get) \
  X(fsg_arciter_next) \
  X(fsg_model_arcs) \
  X(fsg_model_free) \
  X(fsg_model_init) \
  X(fsg_model_null_trans_add) \
  X(fsg_model_null_trans_closure) \
  X(fsg_model_retain) \
  X(fsg_model_trans_add) \
  X(fsg_model_word_add) \
  X(glist_free) \
  X(jsgf_build_fsg) \
  X(jsgf_get_public_rule) \
  X(jsgf_grammar_free) \
  X(jsgf_parse_string) \
  X(logmath_exp) \
  X(logmath_log) \
  X(ps_args) \
  X(ps_end_utt) \
  X(ps_free) \
  X(ps_get_hyp) \
  X(ps_get_in_speech) \
  X(ps_get_logmath) \
  X(ps_get_prob) \
  X(ps_init) \
  X(ps_process_raw) \
  X(ps_set_fsg) \
  X(ps_set_search) \
  X(ps_start_utt)

struct PocketsphinxCalls {
  QX_POCKETSPHINX_CALLS(QX_LAZY_CALL)
};

// Loads pocketsphinx (sphinxbase with it) and binds the calls, once; false
// with the loader's reason when it cannot be loaded, then and later.
bool Load_pocketsphinx(std::string& reason);
// The bound calls, after Load_pocketsphinx succeeded.
const PocketsphinxCalls& Sphinx();
