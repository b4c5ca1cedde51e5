#pragma once

#include <orvo_draw/orvo_draw_export.h>

#include <tesk/core/Transform.h>

#include <istream>
#include <ostream>

namespace orvo::draw {

// The per-instance appearance of a drawn item: whether it is drawn and its
// model transform; derived styles add their renderer's options. Plain data
// shared between a gadget and its scene instances; changing a field changes
// the next frame. Render thread only.
//
// Stream record, raw little-endian values without padding: u32 base version 1,
// u8 visible, the transform's 40-byte record. A derived style writes this,
// then its own u32 version and its fields; its reader calls ReadFromStream
// first and returns false at once when that does, then checks its version
// with ReadVersion. The records are kept in the modules' state files.
struct ORVO_DRAW_EXPORT Style
{
    bool visible = true;
    tesk::Transform transform;

    Style();
    Style(const Style& other);
    Style& operator=(const Style& other);
    virtual ~Style();

    // False, with a logged error, for another base version or a record cut
    // short; the stream position is then of no use to the caller.
    virtual bool ReadFromStream(std::istream& in);
    virtual void WriteToStream(std::ostream& out);
    // ReadFromStream for stored settings, where a record cut short or of
    // another version is expected (a file of an older or newer program, a
    // write that did not complete) and is no error: the same result and the
    // same fields taken, without a log line for either case.
    bool ReadFromStreamQuietly(std::istream& in);

protected:
    // Reads one u32 and tells whether it equals expected (false when the
    // stream ends first).
    bool ReadVersion(std::istream& in, unsigned expected);
};

} // namespace orvo::draw
