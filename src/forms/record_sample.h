// The preview's sample of a record as cells, apart from any way of showing
// them: which cells, which code page bytes, which colours. The terminal's
// painter and the picture both draw this one model, so the two can never
// disagree about the sample.
#ifndef BRACKWEN_FORMS_RECORD_SAMPLE_H_
#define BRACKWEN_FORMS_RECORD_SAMPLE_H_

#include "record/config_record.h"
#include "text/sample_cells.h"

namespace brackwen {

// A framed box in the box colours, the fill character over the area inside
// it in the fill colours, the four lines centred on it in the display
// colours, then each colour field as `BoxFore      9 LBlue` in its colour:
// a foreground on black (on grey where it is itself black or dark grey), a
// background under white (black under grey). The numbers must be in range.
Sample RecordSample(const ConfigRecord& record);

}  // namespace brackwen

#endif  // BRACKWEN_FORMS_RECORD_SAMPLE_H_
