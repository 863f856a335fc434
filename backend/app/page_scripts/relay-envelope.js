// What both shells' relays do with the texts they carry (see
// docs/bridge-protocol.md): the id of a page's request, and the page's reply
// made from the backend's answer. A request's id comes first as the page
// writes it and an answer's ok, err or box first as the backend writes it,
// so a save of the whole vault and the answer to a load pass the relay
// without being parsed and written again: the backend reads the request, the
// page the reply. Any other text takes the long way.
(() => {
  "use strict";
  const leadingId = /^\{"id":(0|[1-9][0-9]{0,14}),/;
  const leadingAnswer = /^\{"(?:ok|err|box)":/;
  const noAnswer = { err: "the backend gave no answer" };

  /** The request's id, or null when the text is no request of the page's. */
  const requestId = (text) => {
    const lead = leadingId.exec(text);
    if (lead) return Number(lead[1]);
    try {
      const request = JSON.parse(text);
      return request !== null && typeof request === "object" && Number.isSafeInteger(request.id) ? request.id : null;
    } catch {
      return null;
    }
  };

  /** The page's reply text for request `id` from the backend's answer text. */
  const replyText = (id, answerText) => {
    if (typeof answerText === "string" && leadingAnswer.test(answerText)) {
      return '{"id":' + id + "," + answerText.slice(1);
    }
    let answer;
    try {
      answer = JSON.parse(answerText);
    } catch {
      answer = noAnswer;
    }
    if (answer === null || typeof answer !== "object") answer = noAnswer;
    if ("err" in answer) return JSON.stringify({ id, err: answer.err });
    // A sealed answer is the page's to open.
    return JSON.stringify("box" in answer ? { id, box: answer.box } : { id, ok: answer.ok });
  };

  /** The page's reply to request `id` when the answer never came. */
  const failureText = (id, error) => JSON.stringify({ id, err: String((error && error.message) || error) });

  return { requestId, replyText, failureText };
})()
