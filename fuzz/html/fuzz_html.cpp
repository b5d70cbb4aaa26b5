// Fuzz target of the HTML-to-text conversion: any bytes convert without a crash or hang, and the text
// never grows beyond a small multiple of the document (quote prefixes and list markers are bounded).

#include "support/errors.h"
#include "textconv/html_to_plain.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view html(reinterpret_cast<const char*>(data), size);
    std::string text;
    try {
        text = zbpv::HtmlToPlainText(html);
    } catch (const zbpv::EConvertError&) {
        return 0; // nested too deep: refused, as documented
    }
    if (text.size() > 64 * size + 64)
        std::abort();
    return 0;
}
