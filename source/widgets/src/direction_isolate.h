#pragma once

#include <string>
#include <string_view>

namespace morvek::widgets {

// A text from outside (a name or an e-mail the server sends) made ready to be placed into a line of
// ours: whatever its direction and its direction controls, it then turns round only itself, never
// the words around it. Each of its paragraphs is wrapped in FIRST STRONG ISOLATE ... POP DIRECTIONAL
// ISOLATE, since a paragraph's end ends every isolate. A pop beyond the isolates it opened is
// dropped, since it would end ours; an isolate it leaves open is closed before ours, since our pop
// would end that one instead. UTF-8 in and out; an empty text stays empty. A line that is the text
// alone needs none of this.
std::string isolate_direction(std::string_view text);

} // namespace morvek::widgets
