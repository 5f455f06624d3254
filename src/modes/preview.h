// The preview's drawing, apart from the terminal it goes to: the record in
// its real colours as the bytes of the terminal's own strings.
#ifndef BRACKWEN_MODES_PREVIEW_H_
#define BRACKWEN_MODES_PREVIEW_H_

#include <string>

#include "record/config_record.h"
#include "terminal/terminfo.h"
#include "text/charset.h"

namespace brackwen {

// A framed box in the box colours, the fill character over the area inside
// it in the fill colours, the four lines centred on it in the display
// colours, then each colour field named in its colour; every row ends with
// sgr0 and a newline. Pure: it reads no terminal.
std::string DrawPreview(const ConfigRecord& record, const Terminfo& caps, const Charset& charset);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_PREVIEW_H_
