// The guide viewer's in-page search: highlights every occurrence of a text in the page,
// keeps one current match and moves it forwards and backwards.
var MyApp_SearchResultCount = 0;
var MyApp_SearchResults = [];
var MyApp_SearchCurrent = -1;

function MyApp_HighlightAllOccurencesOfStringForElement(element, keyword) {
  if (!element) return;
  if (element.nodeType == 3) {
    while (true) {
      var value = element.nodeValue;
      var idx = value.toLowerCase().indexOf(keyword);
      if (idx < 0) break;
      var span = document.createElement("span");
      span.appendChild(document.createTextNode(value.substr(idx, keyword.length)));
      span.className = "MyAppHighlight";
      span.style.backgroundColor = "rgba(255, 255, 0, 0.5)";
      span.style.color = "black";
      var rest = document.createTextNode(value.substr(idx + keyword.length));
      element.deleteData(idx, value.length - idx);
      var next = element.nextSibling;
      element.parentNode.insertBefore(span, next);
      element.parentNode.insertBefore(rest, next);
      MyApp_SearchResults.push(span);
      element = rest;
    }
  } else if (element.nodeType == 1) {
    if (element.style.display != "none" && element.nodeName.toLowerCase() != "select") {
      for (var i = 0; i < element.childNodes.length; i++) {
        MyApp_HighlightAllOccurencesOfStringForElement(element.childNodes[i], keyword);
      }
    }
  }
}

function MyApp_MarkCurrent(index) {
  if (MyApp_SearchCurrent >= 0 && MyApp_SearchCurrent < MyApp_SearchResults.length) {
    MyApp_SearchResults[MyApp_SearchCurrent].style.backgroundColor = "rgba(255, 255, 0, 0.5)";
  }
  MyApp_SearchCurrent = index;
  if (index < 0 || index >= MyApp_SearchResults.length) return;
  var span = MyApp_SearchResults[index];
  span.style.backgroundColor = "rgba(255, 140, 0, 0.6)";
  span.scrollIntoView({block: "center"});
}

function MyApp_HighlightAllOccurencesOfString(keyword) {
  MyApp_RemoveAllHighlights();
  MyApp_HighlightAllOccurencesOfStringForElement(document.body, keyword.toLowerCase());
  MyApp_SearchResultCount = MyApp_SearchResults.length;
  MyApp_MarkCurrent(MyApp_SearchResults.length > 0 ? 0 : -1);
}

function MyApp_NextResult() {
  var count = MyApp_SearchResults.length;
  if (count > 0) MyApp_MarkCurrent((MyApp_SearchCurrent + 1) % count);
}

function MyApp_PrevResult() {
  var count = MyApp_SearchResults.length;
  if (count > 0) MyApp_MarkCurrent((MyApp_SearchCurrent - 1 + count) % count);
}

function MyApp_RemoveAllHighlights() {
  for (var i = 0; i < MyApp_SearchResults.length; i++) {
    var span = MyApp_SearchResults[i];
    var text = span.removeChild(span.firstChild);
    span.parentNode.insertBefore(text, span);
    span.parentNode.removeChild(span);
  }
  MyApp_SearchResults = [];
  MyApp_SearchResultCount = 0;
  MyApp_SearchCurrent = -1;
  if (document.body) document.body.normalize();
}
