#pragma once

#include <memory>

// Builds a window's Designer form on it: `ui(setUpForm<Ui::FormSale>(this))` in the member initialisers,
// so that members declared after `ui` (the command runner) can take its controls.
template <typename Form, typename Window> std::unique_ptr<Form> setUpForm(Window *window)
{
    auto form = std::make_unique<Form>();
    form->setupUi(window);
    return form;
}
