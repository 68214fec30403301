// Where a local action text comes from: the speech engines carry it from
// the one who started a recognition to the reformatter that performs the
// recognised text.
#pragma once

enum LocalActionSource : int {
  kLocalActionFromScan = 0,          // with or without "action:"
  kLocalActionFromScript = 1,        // a script's recognition: only "action:" texts
  kLocalActionFromSpeechResult = 2,  // a screen's recognition: mapped through the
                                     // speech-result lists first
  kLocalActionFromVerification = 3,  // the answer to a screen's question
};
