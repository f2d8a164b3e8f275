#pragma once

#include "platform/services.h"
#include "ui/toolwindow.h"

#include <QList>

class QMenu;

namespace platform {

// What a form keeps outside itself for the life of the process: its
// `Variables` where it declares them, nothing otherwise.
template <class Form> struct VariablesOf {
    struct type {};
};
template <class Form>
requires requires {
    typename Form::Variables;
}
struct VariablesOf<Form> {
    using type = typename Form::Variables;
};

// The tool window of one form. The form brings its window's settings
// (`static ToolWindow::Settings windowSettings()`), a constructor taking the
// services (and its variables first, where it has them), and, if it has
// them, a load action `Load()`, menus `menus()` and a question before a
// close `mayClose()`; this instance makes the
// form at each creation and keeps the variables for the life of the process.
template <class Form> class FormWindow final : public ToolWindow {
public:
    using Variables = typename VariablesOf<Form>::type;

    FormWindow(QMdiArea* area, Services& services, QObject* parent = nullptr)
        : ToolWindow(area, Form::windowSettings(), parent)
        , m_services(services) {}

    Variables variables;
    Form* form() const { return static_cast<Form*>(client()); }

    QList<QMenu*> menus() const override {
        if constexpr (requires(const Form& f) { f.menus(); })
            return form() ? form()->menus() : QList<QMenu*>{};
        else
            return {};
    }

protected:
    QWidget* createForm() override {
        if constexpr (requires { typename Form::Variables; })
            return new Form(variables, m_services);
        else
            return new Form(m_services);
    }
    void Load() override {
        if constexpr (requires(Form & f) { f.Load(); })
            form()->Load();
    }
    bool mayClose() override {
        if constexpr (requires(Form & f) { f.mayClose(); })
            return !form() || form()->mayClose();
        else
            return true;
    }

private:
    Services& m_services;
};

} // namespace platform
