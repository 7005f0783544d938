#pragma once

struct dnsc;
struct sa;
struct sip;

// Closes an account's SIP stack once its last requests are through: the REGISTER that ends
// the binding (which libre sends when the registration is freed, and sends again with the digest
// when the registrar asks for one) would die with a stack closed at once, leaving the binding
// to point at a dead address until it expires. LimitMs at most, also at the program's end.
// Only on libre's thread.
namespace SipLinger {

constexpr int LimitMs = 2000;

// Takes over the caller's references to both; `local` is the address its transport is bound to.
void close(sip *stack, dnsc *dns, const sa &local);
// Closes at once what still lingers on `local`, so that a new stack can be bound there.
void closeOn(const sa &local);

} // namespace SipLinger
