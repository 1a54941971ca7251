#pragma once
// VOCUUtteranceEvaluation: the speech-evaluation extension, one call per engine operation.
// Every failure (an error raised by the extension, or no extension at all) is traced and
// turned into the operation's failure value; nothing propagates to the caller.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "rt/ext/ExtensionContext.h"
#include "vela/speech/VOCUUtteranceEvaluationResult.h"

namespace vela {

class VOCUUtteranceEvaluation {
public:
  static constexpr const char* EXTENSION_ID = "com.vocu.lib.UtteranceEvaluation";
  // Samples per second of the engine's input.
  static constexpr int SAMPLE_RATE = 16000;

  VOCUUtteranceEvaluation();
  ~VOCUUtteranceEvaluation();
  VOCUUtteranceEvaluation(const VOCUUtteranceEvaluation&) = delete;
  VOCUUtteranceEvaluation& operator=(const VOCUUtteranceEvaluation&) = delete;

  // "Init" with the data folder and timeout seconds of input; 1 when the engine answered a text.
  int Init(const std::string& dir, int timeout);
  // A new sentence: both results reset. 1 accepted, 0 refused, -1 on error.
  int setScript(const std::string& script);
  // A new evaluation of the current sentence: the learner's result reset.
  int startProcess();
  // Reads a reference description ("XML" only) into the reference result; 0, or -1.
  int setReference(const std::string& type, std::shared_ptr<pugi::xml_document> description);
  // Ends the evaluation (sending the reference first when one is held) and fills the
  // learner's result; 1 evaluated, 0 not evaluated or on error.
  int stopProcess();
  int Finalize();
  int setConfig(const std::string& name, const std::string& value);
  int ProcessInputBuffer(const std::vector<std::uint8_t>& bytes, std::size_t position, std::size_t count);
  int GetFrameEnergy();
  int SetInputTestPcmFile(const std::string& name);

  const std::string& curscript() const { return m_curscript; }
  const VOCUUtteranceEvaluationResultPtr& userResult() const { return m_userResult; }
  const VOCUUtteranceEvaluationResultPtr& refResult() const { return m_refResult; }

private:
  rt::ExtensionValue call(const std::string& name, const std::vector<rt::ExtensionValue>& args = {});
  // A call whose failure is the given value; the answer read as a whole number.
  int callInt(const std::string& name, const std::vector<rt::ExtensionValue>& args, int onError);
  double callReal(const std::string& name, const std::vector<rt::ExtensionValue>& args, double onError);
  void sendReference();

  std::shared_ptr<rt::ExtensionContext> m_context;
  std::string m_curscript;
  VOCUUtteranceEvaluationResultPtr m_userResult = std::make_shared<VOCUUtteranceEvaluationResult>();
  VOCUUtteranceEvaluationResultPtr m_refResult = std::make_shared<VOCUUtteranceEvaluationResult>();
};

}  // namespace vela
