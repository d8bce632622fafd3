/*
 * Registers clientupdate_shortdata with Qt's meta-type system under its qualified name.
 */
#include "core/src/update/clientupdate_shortdata.h"

namespace morvek::core {

void register_clientupdate_shortdata_meta_type()
{
    qRegisterMetaType<clientupdate_shortdata>("morvek::core::clientupdate_shortdata");
}

} // namespace morvek::core
