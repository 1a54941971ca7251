#pragma once
// RecorderUtil: the codes and kinds that recorders, the speaking element and the recorder skins
// share. Several codes share a value; the operation that returns one tells them apart.
#include <cstdint>

namespace vela {

class RecorderUtil {
public:
  // Engine creation.
  static constexpr int CREATE_ERR_EPD = -10;
  static constexpr int CREATE_ERR_EXTRACTION = -20;
  static constexpr int CREATE_ERR_DECODER = -30;
  static constexpr int CREATE_ERR_CREATE = -1;
  // init.
  static constexpr int INIT_ERR_MIC = -1000;
  static constexpr int INIT_ERR_CREATE = -2000;
  static constexpr int INIT_ERR_SETVOCAB = -3000;
  // setVocab.
  static constexpr int SET_ERR_CREATE = -2000;
  static constexpr int SET_ERR_WORD_BYTE_OVER = -100;
  static constexpr int SET_ERR_WORD_LIST_OVER = -101;
  static constexpr int SET_ERR_SENTENCE_BYTE_OVER = -200;
  static constexpr int SET_ERR_SENTENCE_WORD_BYTE_OVER = -201;
  static constexpr int SET_ERR_NONE_DIVIDER = -300;
  static constexpr int SET_ERR_NETWORK = -2;
  // Processing one chunk.
  static constexpr int PROC_ERR_HIGH = -3;
  static constexpr int PROC_ERR_LOW = -2;
  static constexpr int PROC_ERR_LONG = -1;
  static constexpr int PROC_CONTINUE = 0;
  static constexpr int PROC_END = 1;
  // Recognition models.
  static constexpr int MODEL_ENG_MAN = 0;
  static constexpr int MODEL_ENG_WOMAN = 1;
  static constexpr int MODEL_ENG_CHILDREN = 2;
  static constexpr int MODEL_ENG_ALL = 3;
  static constexpr int MODEL_KOR_MAN = 4;
  static constexpr int MODEL_KOR_WOMAN = 5;
  static constexpr int MODEL_KOR_CHILDREN = 6;
  static constexpr int MODEL_KOR_ALL = 7;
  // Start modes of startMicRecording.
  static constexpr int INIT_START = 1;
  static constexpr int INIT_CONTINUE = 0;
  // Try kinds.
  static constexpr int TYPE_RECOGNIZE = 0;
  static constexpr int TYPE_RECORD = 1;

  // The sample rate of a rate code: 44 is 44100 Hz, 22 is 22050 Hz, any other n is n x 1000 Hz.
  static constexpr int rateHz(int code) { return code == 44 ? 44100 : code == 22 ? 22050 : code * 1000; }
};

}  // namespace vela
