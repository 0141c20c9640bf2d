// Only with frozen prototypes on: page code can then no longer add to or change what
// every object inherits.
Object.freeze(Object.prototype);
