// Requests that change the workspace reach the core in the order the screen
// made them. Each goes out once the core has answered the one before: two
// requests on separate connections can otherwise arrive the other way round,
// and an export clicked right after an edit would run with the settings from
// before the edit.

/** Runs each call once every call handed in before it has settled, failed ones included. */
export function inTurn(): <T>(call: () => Promise<T>) => Promise<T> {
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(call: () => Promise<T>): Promise<T> => {
    const result = tail.then(call);
    tail = result.then(
      () => undefined,
      () => undefined,
    );
    return result;
  };
}
