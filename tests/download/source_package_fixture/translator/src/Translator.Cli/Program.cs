System.Console.WriteLine("translator");
