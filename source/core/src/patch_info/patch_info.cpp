/*
 * Registers the patch-information enumerations and their flag set with Qt's meta-type system.
 */
#include "core/src/patch_info/patch_info.h"

namespace morvek::core::patch_info {

void register_meta_types()
{
    qRegisterMetaType<server_type>("morvek::core::patch_info::server_type");
    qRegisterMetaType<online_status>("morvek::core::patch_info::online_status");
    qRegisterMetaType<client_component_type>("morvek::core::patch_info::client_component_type");
    qRegisterMetaType<server_mode>("morvek::core::patch_info::server_mode");
    qRegisterMetaType<server_modes>("morvek::core::patch_info::server_modes");
    // The flag set is registered a second time under its spelled-out template name, so lookups by
    // either name find it.
    qRegisterMetaType<server_modes>("morvek::utils::flags<morvek::core::patch_info::server_mode>");
}

} // namespace morvek::core::patch_info
