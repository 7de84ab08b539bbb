// Renders LaTeX texts with KaTeX as a notebook shows them: display mode,
// errors thrown. Reads a JSON object {"katex": path, "texts": [...]} on stdin
// and writes one JSON list of {"html": ...} or {"error": ...} on stdout.
"use strict";

let input = "";
process.stdin.setEncoding("utf8");
process.stdin.on("data", (chunk) => { input += chunk; });
process.stdin.on("end", () => {
  const request = JSON.parse(input);
  const katex = require(request.katex);
  const results = request.texts.map((text) => {
    try {
      return {html: katex.renderToString(text, {displayMode: true, throwOnError: true,
                                                output: "html"})};
    } catch (e) {
      return {error: String(e.message)};
    }
  });
  process.stdout.write(JSON.stringify(results));
});
