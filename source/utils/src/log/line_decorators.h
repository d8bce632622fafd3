/*
 * Declares the steps a sink runs over each log record before writing it. Each decorator's apply
 * changes the record in place, and a sink calls its decorators in the order they were added, so
 * that order decides how the final text is built. The decorators hold no state, and the base is
 * abstract.
 */
#pragma once

#include "utils/src/log/log_record.h"

namespace morvek::utils {

class line_decorator {
public:
    virtual ~line_decorator() = default;
    virtual void apply(log_record& record) const = 0;
};

class newline_decorator final : public line_decorator {
public:
    void apply(log_record& record) const override;
};

class level_letter_decorator final : public line_decorator {
public:
    void apply(log_record& record) const override;
};

class level_name_decorator final : public line_decorator {
public:
    void apply(log_record& record) const override;
};

class source_location_decorator final : public line_decorator {
public:
    void apply(log_record& record) const override;
};

class source_file_name_decorator final : public line_decorator {
public:
    void apply(log_record& record) const override;
};

class timestamp_decorator final : public line_decorator {
public:
    void apply(log_record& record) const override;
};

class console_color_decorator final : public line_decorator {
public:
    void apply(log_record& record) const override;
};

} // namespace morvek::utils
