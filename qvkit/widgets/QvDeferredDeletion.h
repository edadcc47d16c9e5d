#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qvkit
{

/**
    Takes a component out of its parent at once and deletes it from a message posted to the
    message thread, once the event being handled has finished: for a component that must vanish
    from inside its own (or its owner's) event handling, whose caller is still running on it.
    Without a message manager the component is deleted at once.
*/
inline void deleteAfterCurrentEvent (std::unique_ptr<juce::Component> component)
{
    if (component == nullptr)
        return;

    if (auto* parent = component->getParentComponent())
        parent->removeChildComponent (component.get());

    // Shared, because the posted function must be copyable; the last holder deletes it, also
    // when the message is dropped unrun with the queue.
    std::shared_ptr<juce::Component> holder (std::move (component));
    juce::MessageManager::callAsync ([holder]() mutable { holder.reset(); });
}

} // namespace qvkit
