#pragma once

#include <type_traits>

#include "document/nodes/DocumentList.h"
#include "document/observables/ObservableList.h"
#include "document/observables/Serializable.h"

namespace velmora {

// Typed subscriptions: a handler of a value takes the new value, a handler
// of a list takes the index and the element (an inserted or removed node,
// or a value list's element) or the two swapped indices. The adapter casts
// the sender and keeps only the notification the handler asked for, so a
// handler never sees attach, detach or the other half of a change.
// Subscribe and Unsubscribe take the same arguments; a delegate made twice
// from the same handler is equal, as with plain subscriptions. The
// delegates serve observables that pass a list's events on.
//
//   SubscribeInserted(list, this, &TOwner::MappingInserted);
//   void TOwner::MappingInserted(int index, TMapping& mapping);
//   SubscribeRemoved<kNotifyBeforeChange>(list, this, &TOwner::MappingLeaving);

namespace SubscriptionAdapters {

// The events of document lists carry nodes, those of value lists elements.
template <typename TElement, bool kNode = std::is_base_of_v<TDocumentNode, TElement>>
struct TElementEvents {
  using TEvent = TDocumentListNodeEvent;
  static TDocumentNode* ElementOf(const TEvent& event) { return event.Node(); }
};
template <typename TElement>
struct TElementEvents<TElement, false> {
  using TEvent = TObservableListElementEvent;
  static TSerializable* ElementOf(const TEvent& event) { return event.Element(); }
};

template <typename TClass, typename TMember>
TObserverDelegate Delegate(TClass* observer, TMember handler,
                           void (*deliver)(const TMemberCallback&, TObservable*,
                                           TNotificationKind)) {
  return TObserverDelegate(observer, TCallbackSlot<TObservable*, TNotificationKind>(
                                         deliver, TMemberCallback::Make(observer, handler)));
}

template <TNotificationKind kMoment, typename TClass>
void DeliverChange(const TMemberCallback& callback, TObservable*, TNotificationKind kind) {
  if (kind != kMoment) return;
  auto handler = callback.Member<void (TClass::*)()>();
  (static_cast<TClass*>(callback.Object())->*handler)();
}

template <TNotificationKind kMoment, typename TClass, typename TValueType>
void DeliverValue(const TMemberCallback& callback, TObservable* sender, TNotificationKind kind) {
  const auto* pValue = dynamic_cast<const TConstValue<TValueType>*>(sender);
  if (kind != kMoment || !pValue) return;
  auto handler = callback.Member<void (TClass::*)(const TValueType&)>();
  (static_cast<TClass*>(callback.Object())->*handler)(pValue->Value());
}

template <TNotificationKind kMoment, typename TClass, typename TElement>
void DeliverElement(const TMemberCallback& callback, TObservable* sender, TNotificationKind kind) {
  using TEvents = TElementEvents<TElement>;
  const auto* pEvent = dynamic_cast<const typename TEvents::TEvent*>(sender);
  auto* pElement = pEvent ? dynamic_cast<TElement*>(TEvents::ElementOf(*pEvent)) : nullptr;
  if (kind != kMoment || !pElement) return;
  auto handler = callback.Member<void (TClass::*)(int, TElement&)>();
  (static_cast<TClass*>(callback.Object())->*handler)(pEvent->Index(), *pElement);
}

template <TNotificationKind kMoment, typename TClass>
void DeliverSwap(const TMemberCallback& callback, TObservable* sender, TNotificationKind kind) {
  int first = -1, second = -1;
  if (const auto* pNodes = dynamic_cast<const TDocumentListElementsSwappedObservable*>(sender)) {
    first = pNodes->First();
    second = pNodes->Second();
  } else if (const auto* pValues = dynamic_cast<const TObservablesSwappedObservable*>(sender)) {
    first = pValues->First();
    second = pValues->Second();
  }
  if (kind != kMoment || first < 0) return;
  auto handler = callback.Member<void (TClass::*)(int, int)>();
  (static_cast<TClass*>(callback.Object())->*handler)(first, second);
}

}  // namespace SubscriptionAdapters

// ---- delegates, for observables that pass on a list's or a value's events

// Any change of the observable (a bang, or a value whose value the handler
// reads itself).
template <TNotificationKind kMoment = kNotifyAfterChange, typename TClass>
TObserverDelegate ChangeDelegate(TClass* observer, void (TClass::*handler)()) {
  static_assert(IsChangeKind(kMoment));
  return SubscriptionAdapters::Delegate(observer, handler,
                                        &SubscriptionAdapters::DeliverChange<kMoment, TClass>);
}

template <TNotificationKind kMoment = kNotifyAfterChange, typename TClass, typename TValueType>
TObserverDelegate ValueDelegate(TClass* observer, void (TClass::*handler)(const TValueType&)) {
  static_assert(IsChangeKind(kMoment));
  return SubscriptionAdapters::Delegate(
      observer, handler, &SubscriptionAdapters::DeliverValue<kMoment, TClass, TValueType>);
}

// An inserted or removed element of the handler's class (others pass by).
template <TNotificationKind kMoment = kNotifyAfterChange, typename TClass, typename TElement>
TObserverDelegate ElementDelegate(TClass* observer, void (TClass::*handler)(int, TElement&)) {
  static_assert(IsChangeKind(kMoment));
  return SubscriptionAdapters::Delegate(
      observer, handler, &SubscriptionAdapters::DeliverElement<kMoment, TClass, TElement>);
}

template <TNotificationKind kMoment = kNotifyAfterChange, typename TClass>
TObserverDelegate SwapDelegate(TClass* observer, void (TClass::*handler)(int, int)) {
  static_assert(IsChangeKind(kMoment));
  return SubscriptionAdapters::Delegate(observer, handler,
                                        &SubscriptionAdapters::DeliverSwap<kMoment, TClass>);
}

// ---- a value: the handler takes the value after the change

template <TNotificationKind kMoment = kNotifyAfterChange, typename TClass, typename TValueType>
void SubscribeValue(TConstValue<TValueType>& value, TClass* observer,
                    void (TClass::*handler)(const TValueType&),
                    TDeliveryMode mode = kDeliverByRole) {
  value.AddObserver(ValueDelegate<kMoment>(observer, handler), mode);
}
template <TNotificationKind kMoment = kNotifyAfterChange, typename TClass, typename TValueType>
void UnsubscribeValue(TConstValue<TValueType>& value, TClass* observer,
                      void (TClass::*handler)(const TValueType&)) {
  value.RemoveObserver(ValueDelegate<kMoment>(observer, handler));
}

// ---- a list (document or value list): inserted and removed elements,
// swapped indices

template <TNotificationKind kMoment = kNotifyAfterChange, typename TList, typename TClass,
          typename TElement>
void SubscribeInserted(TList& list, TClass* observer, void (TClass::*handler)(int, TElement&),
                       TDeliveryMode mode = kDeliverByRole) {
  list.AddedObservable().AddObserver(ElementDelegate<kMoment>(observer, handler), mode);
}
template <TNotificationKind kMoment = kNotifyAfterChange, typename TList, typename TClass,
          typename TElement>
void UnsubscribeInserted(TList& list, TClass* observer, void (TClass::*handler)(int, TElement&)) {
  list.AddedObservable().RemoveObserver(ElementDelegate<kMoment>(observer, handler));
}

template <TNotificationKind kMoment = kNotifyAfterChange, typename TList, typename TClass,
          typename TElement>
void SubscribeRemoved(TList& list, TClass* observer, void (TClass::*handler)(int, TElement&),
                      TDeliveryMode mode = kDeliverByRole) {
  list.RemovedObservable().AddObserver(ElementDelegate<kMoment>(observer, handler), mode);
}
template <TNotificationKind kMoment = kNotifyAfterChange, typename TList, typename TClass,
          typename TElement>
void UnsubscribeRemoved(TList& list, TClass* observer, void (TClass::*handler)(int, TElement&)) {
  list.RemovedObservable().RemoveObserver(ElementDelegate<kMoment>(observer, handler));
}

template <TNotificationKind kMoment = kNotifyAfterChange, typename TList, typename TClass>
void SubscribeSwapped(TList& list, TClass* observer, void (TClass::*handler)(int, int),
                      TDeliveryMode mode = kDeliverByRole) {
  list.SwappedObservable().AddObserver(SwapDelegate<kMoment>(observer, handler), mode);
}
template <TNotificationKind kMoment = kNotifyAfterChange, typename TList, typename TClass>
void UnsubscribeSwapped(TList& list, TClass* observer, void (TClass::*handler)(int, int)) {
  list.SwappedObservable().RemoveObserver(SwapDelegate<kMoment>(observer, handler));
}

}  // namespace velmora
