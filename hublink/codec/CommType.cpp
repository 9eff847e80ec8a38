/*
 * Copies a packet field by field into an object the caller owns. A field added to CommType must be
 * added here too, or the target would keep its old value.
 */
#include "hublink/codec/CommType.h"

namespace zax {

bool CommType::Copy(CommType *TargetT) const
{
    if (TargetT == nullptr)
        return false;
    // Copying onto itself counts as success.
    if (TargetT == this)
        return true;
    TargetT->id = id;
    TargetT->Userid = Userid;
    TargetT->Priority = Priority;
    TargetT->source = source;
    TargetT->target = target;
    TargetT->SDate = SDate;
    TargetT->EDate = EDate;
    TargetT->Mtype = Mtype;
    TargetT->Field1 = Field1;
    TargetT->Field2 = Field2;
    TargetT->Field3 = Field3;
    TargetT->Field4 = Field4;
    TargetT->Field5 = Field5;
    TargetT->Field6 = Field6;
    TargetT->Field7 = Field7;
    TargetT->Field8 = Field8;
    TargetT->Message = Message;
    return true;
}

} // namespace zax
