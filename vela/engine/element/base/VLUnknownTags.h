#pragma once
// The tag factory's report of dropped nodes: each node whose tag no factory row names is
// dropped (after its trace line); an observer installed here is told of it, with the
// container it was in (none at the top). Tools that show a book to its author list them.
#include <functional>
#include <string>

namespace vela {

class VLContainer;

using UnknownTagObserver = std::function<void(const std::string& tag, VLContainer* owner)>;
// Empty: nobody is told.
void setUnknownTagObserver(UnknownTagObserver observer);

}  // namespace vela
