// Fuzz target of the HTML-to-text conversion: any bytes convert without a crash or hang, the text never
// grows beyond a small multiple of the document (quote prefixes and list markers are bounded), and the
// quick reader of the RTF converter's markup gives what the parser gives.

#include "support/errors.h"
#include "textconv/html_to_plain.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view html(reinterpret_cast<const char*>(data), size);
    auto convert = [&](auto fn) -> std::string {
        try {
            return fn(html);
        } catch (const zbpv::EConvertError& e) {
            return std::string("\1refused: ") + e.what(); // nested too deep: refused, as documented
        }
    };
    const std::string text = convert(zbpv::HtmlToPlainText);
    if (text.size() > 64 * size + 64 || text != convert(zbpv::HtmlToPlainTextThroughParser))
        std::abort();
    return 0;
}
